// The module's own formatting settings: the short date format is "dd/mm/yyyy" from start-up and
// the separators are the user's. Every conversion between numbers or dates and text inside the
// module uses them; the host's settings are never touched.
#pragma once

#include "platform/core/FormatSettings.h"

namespace sup055 {

zorva::FormatSettings& ModuleFormat();

} // namespace sup055
