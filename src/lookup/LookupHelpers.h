// Small pieces the lookup dialogs share: the trimming their search words go through, the wait
// cursor shown while a query opens, the OK/Cancela buttons their tool bars open with and the notice
// that a list was cut at the grid's limit.
#pragma once

#include "platform/core/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Modal.h"
#include "src/data/ModuleFormat.h"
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

// After a search: when the list holds only the first rows the grid reads (DBGrid::MaxRows), the user
// is told so and asked for a narrower search; the rows shown stay.
inline void AvisaLinhasLimitadas(const zorva::DBGrid* grid)
{
    if (!grid || !grid->RowsLimited()) return;
    const std::string linhas = zorva::FormatFloat("#,0", grid->MaxRows, ModuleFormat());
    zorva::MessageDlg(QString::fromStdString("A pesquisa encontrou mais de " + linhas +
                                             " linhas; só as primeiras " + linhas +
                                             " são mostradas. Refine a pesquisa."),
                      zorva::mtInformation, zorva::mbOK);
}

} // namespace sup055::lookup
