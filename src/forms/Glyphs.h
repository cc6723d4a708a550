// The pictures on the module's buttons: the lookup (search) buttons of the filter fields and the
// lookup dialogs' search, OK and cancel buttons (the base windows' tool-bar buttons carry none). The bitmaps
// come from the Tango icon theme (public domain, see src/forms/glyphs/README.md); the check mark is drawn
// here.
#pragma once

#include <QIcon>

namespace sup055 {

enum class GlyphKind { Lookup, Ok, Cancel, SelectAll, ClearAll, Invert };

// Needs the application object; the pictures are built on first use.
QIcon Glyph(GlyphKind kind);

} // namespace sup055
