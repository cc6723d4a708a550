// Small pieces the lookup dialogs share: the trimming their search words go through, the wait
// cursor shown while a query opens and the OK/Cancela buttons their tool bars open with.
#pragma once

#include "platform/ui/Controls.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/Glyphs.h"

#include <QApplication>

#include <string>

namespace sup055::lookup {

// Blanks and control characters count as blanks when a word is trimmed.
inline std::string Trimmed(const std::string& s)
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// The hourglass for as long as it lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The "&OK" and "&Cancela" buttons, with their pictures, added first to a lookup's tool bar.
struct AcceptButtons {
    zorva::SpeedButton* ok;
    zorva::SpeedButton* cancel;
};

inline AcceptButtons AddAcceptButtons(zorva::ToolBar* bar)
{
    using zorva::SpeedButton;
    auto add = [bar](const char* name, const QString& caption, const QString& hint, int width,
                     GlyphKind glyph) {
        auto* button = new SpeedButton(bar, name, caption, hint);
        StyleToolButton(button, width, 26);
        button->SetGlyph(Glyph(glyph));
        button->SetLayout(SpeedButton::Layout::GlyphLeft);
        bar->AddControl(button);
        return button;
    };
    SpeedButton* ok =
        add("B_OK", QStringLiteral("&OK"), QStringLiteral("Confirma a escolha"), 75, GlyphKind::Ok);
    SpeedButton* cancel = add("B_Cancela", QStringLiteral("&Cancela"),
                              QStringLiteral("Fecha a tela sem escolher"), 85, GlyphKind::Cancel);
    return {ok, cancel};
}

} // namespace sup055::lookup
