/*
 * Drives a modal report preview in which one ReportViewer holds the page, zoom and scroll
 * position, and the controls only send it commands. The constructor builds the controls and
 * connects their handlers; Execute lends the viewer a report and runs the modal loop. FormShow
 * clears Executed, and the first focus on the page field then generates the pages, so that field
 * has to receive the focus in a showing. The viewer answers through two callbacks: a status change
 * refreshes the caption and may widen the page field, a page change writes the current number into
 * it. The popup menu items either click a toolbar button or move the focus.
 */
#include "src/forms/U_Preview.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/report/Report.h"
#include "src/data/ModuleFormat.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/ModuleIcons.h"

#include <QCloseEvent>
#include <QComboBox>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace sup055 {

using namespace zorva;

TF_Preview* F_Preview = nullptr;

namespace {

const QColor kNavy(0, 0, 128);

// The position is relative to the parent panel. Buttons are 25 pixels wide, so neighbours placed
// 25 apart touch: 8 and 33, or 96 and 121.
SpeedButton* PictureButton(QWidget* parent, const char* name, const QString& hint, const char* picture, int x,
                           int y)
{
    auto* b = new SpeedButton(parent, name, QString(), hint);
    b->SetGlyph(ModuleIcon(picture));
    b->setIconSize(QSize(16, 16));
    b->setGeometry(x, y, 25, 25);
    return b;
}

// The width is read from the panel at the time of the call, so the panel needs its geometry first:
// the 155-pixel Panel2 gives a label of 151. A later change of the panel's width does not reach
// the label, which is why FitPageField widens Label2 itself.
Label* GroupLabel(Panel* panel, const char* name, const QString& caption)
{
    auto* l = new Label(panel, name, caption);
    l->setGeometry(2, 3, panel->width() - 4, 14);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetFontColor(l, kNavy);
    return l;
}

} // namespace

TF_Preview::TF_Preview(QWidget* owner) : Form(owner)
{
    setObjectName(QStringLiteral("F_Preview"));
    SetCaption(QStringLiteral("Visualização"));
    SetClientSize(979, 692);
    setFont(WindowFont(11));
    SetPosition(Position::ScreenCenter);

    ToolBar1 = new ToolBar(this, "ToolBar1");
    ToolBar1->resize(979, 55);
    ToolBar1->ButtonHeight = 50;
    ToolBar1->ButtonWidth = 87;
    ToolBar1->setStyleSheet(QStringLiteral("QFrame#ToolBar1 { border-bottom: 1px solid palette(dark); }"));
    SetAlign(ToolBar1, Align::Top);

    B_Sair = new SpeedButton(ToolBar1, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    StyleToolButton(B_Sair, 65, 50);
    B_Sair->SetGlyph(ModuleIcon("sair"));
    ToolBar1->AddControl(B_Sair);
    B_Imprime = new SpeedButton(ToolBar1, "B_Imprime", QStringLiteral("&Imprime"),
                                QStringLiteral("Imprimir o relatório"));
    StyleToolButton(B_Imprime, 65, 50);
    B_Imprime->SetGlyph(ModuleIcon("imprime"));
    ToolBar1->AddControl(B_Imprime);
    ToolButton7 = ToolBar1->AddDivider("ToolButton7", 8);

    Panel4 = new Panel(ToolBar1, "Panel4");
    Panel4->resize(543, 50);
    Panel4->SetBevel(BevelCut::None);

    Panel2 = new Panel(Panel4, "Panel2");
    Panel2->setGeometry(0, 0, 155, 49);
    Panel2->SetBevel(BevelCut::Raised, BevelCut::Lowered);
    Label2 = GroupLabel(Panel2, "Label2", QStringLiteral("Paginação"));
    SpeedButton3 =
        PictureButton(Panel2, "SpeedButton3", QStringLiteral("Primeira página"), "primeira", 8, 20);
    SpeedButton4 =
        PictureButton(Panel2, "SpeedButton4", QStringLiteral("Página anterior"), "anterior", 33, 20);
    // The page field is the first control in tab order: the window opens with the focus in it.
    NumEdit1 = new TNumEdit(Panel2);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setGeometry(60, 21, 34, 24);
    NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
    NumEdit1->SetDecimals(0);
    NumEdit1->SetAlignment(Qt::AlignHCenter);
    // Thousands separators take room in the field, so FitPageField counts them when it measures
    // the widest number.
    NumEdit1->SetShowSeparator(true);
    NumEdit1->SetValue(1);
    NumEdit1->setFont(WindowFont(13, true));
    SpeedButton5 = PictureButton(Panel2, "SpeedButton5", QStringLiteral("Próxima página"), "proxima", 96, 20);
    SpeedButton6 = PictureButton(Panel2, "SpeedButton6", QStringLiteral("Última página"), "ultima", 121, 20);

    Panel3 = new Panel(Panel4, "Panel3");
    Panel3->setGeometry(160, 0, 138, 49);
    Panel3->SetBevel(BevelCut::Raised, BevelCut::Lowered);
    Label3 = GroupLabel(Panel3, "Label3", QStringLiteral("Zoom"));
    AdrockComboBox1 = new ComboBox(Panel3, "AdrockComboBox1");
    AdrockComboBox1->setGeometry(7, 20, 124, 24);
    AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
    // The narrow list shows its longest item whole.
    AdrockComboBox1->setStyleSheet(
        QStringLiteral("QComboBox { padding: 1px 0px 1px 2px; } QComboBox::drop-down { width: 14px; }"));
    AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                               QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                               QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                               QStringLiteral("150%")});
    // Where the window's font is wider than the one the list was drawn for, the list and its group
    // grow so that "Largura da Página" still shows whole.
    AdrockComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The designed width is the minimum. A size hint of 110 keeps the list at 124 and the group at
    // 138, while a hint of 150 gives 150 and 164. The 14 extra pixels are the 7-pixel margin on
    // either side of the list.
    const int zoomWidth = std::max(AdrockComboBox1->width(), AdrockComboBox1->sizeHint().width());
    AdrockComboBox1->resize(zoomWidth, AdrockComboBox1->height());
    Panel3->resize(std::max(Panel3->width(), zoomWidth + 14), Panel3->height());
    ToolBar1->AddControl(Panel4);

    Panel1 = new Panel(this, "Panel1");
    Panel1->resize(979, 15);
    Panel1->SetBevel(BevelCut::None);
    SetAlign(Panel1, Align::Bottom);
    L_Status = new Label(Panel1, "L_Status", QStringLiteral("..."));
    L_Status->setGeometry(4, 0, 900, 15);
    L_Status->setFont(WindowFont(11, true));
    SetFontColor(L_Status, Qt::black);

    ppViewer1 = new ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    ppViewer1->SetBackgroundColor(palette().color(QPalette::Dark));
    ppViewer1->PageColor = palette().color(QPalette::Base);
    ppViewer1->DeadSpace = 30;
    // Matches item 0 of the zoom list, which FormShow selects.
    ppViewer1->SetZoomSetting(ReportViewer::zsPageWidth);
    ppViewer1->SetTexts(ReportViewer::Texts::Portuguese());
    SetAlign(ppViewer1, Align::Client);

    PopupMenu1 = new PopupMenu(this, "PopupMenu1");
    Imprime1 = PopupMenu1->AddItem("Imprime1", QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    PopupMenu1->AddSeparator("N1");
    Irparapgina1 = PopupMenu1->AddItem("Irparapgina1", QStringLiteral("Ir para página ..."),
                                       QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = PopupMenu1->AddItem("Zoom1", QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    PopupMenu1->AddSeparator("N3");
    Sair1 = PopupMenu1->AddItem("Sair1", QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
    SetPopupMenu(PopupMenu1);

    QWidget::setTabOrder(NumEdit1, AdrockComboBox1);
    QWidget::setTabOrder(AdrockComboBox1, ppViewer1);

    // The handlers are connected last, so the initial values set above, such as page 1, cannot
    // reach them on a half-built window.
    OnShow = [this](QObject* s) { FormShow(s); };
    NumEdit1->OnEnter = [this](QObject* s) { NumEdit1Enter(s); };
    NumEdit1->OnExit = [this](QObject* s) { NumEdit1Exit(s); };
    NumEdit1->OnKeyDown = [this](QObject* s, int& key, Qt::KeyboardModifiers shift) {
        NumEdit1KeyDown(s, key, shift);
    };
    // The viewer passes itself, but both handlers ignore the argument and read ppViewer1, which is
    // the same object.
    ppViewer1->OnStatusChange = [this](ReportViewer& v) { ppViewer1StatusChange(&v); };
    ppViewer1->OnPageChange = [this](ReportViewer& v) { ppViewer1PageChange(&v); };
    SpeedButton3->OnClick = [this](QObject* s) { SpeedButton3Click(s); };
    SpeedButton4->OnClick = [this](QObject* s) { SpeedButton4Click(s); };
    SpeedButton5->OnClick = [this](QObject* s) { SpeedButton5Click(s); };
    SpeedButton6->OnClick = [this](QObject* s) { SpeedButton6Click(s); };
    AdrockComboBox1->OnChange = [this](QObject* s) { AdrockComboBox1Change(s); };
    B_Imprime->OnClick = [this](QObject* s) { B_ImprimeClick(s); };
    B_Sair->OnClick = [this](QObject* s) { B_SairClick(s); };
    Imprime1->OnClick = [this](QObject* s) { Imprime1Click(s); };
    Irparapgina1->OnClick = [this](QObject* s) { Irparapgina1Click(s); };
    Zoom1->OnClick = [this](QObject* s) { Zoom1Click(s); };
    Sair1->OnClick = [this](QObject* s) { Sair1Click(s); };
}

// The report is only borrowed and must stay alive until this returns. It is attached before
// ShowModal because the page field's enter handler, which runs inside the modal loop, fetches it
// from the viewer to generate the pages.
void TF_Preview::Execute(Report& Report)
{
    ppViewer1->SetReport(&Report);
    // The viewer lets go of the report whatever happens, so releasing the window later never
    // reaches a report that its owner has freed meanwhile.
    struct Detach {
        ReportViewer* viewer;
        ~Detach() { viewer->SetReport(nullptr); }
    } detach{ppViewer1};
    // The flag is added to the current state, so the other window state bits are kept.
    setWindowState(windowState() | Qt::WindowMaximized);
    ShowModal();
}

// Has to run before the page field's enter handler: clearing Executed after the pages were
// generated would let the next focus generate them a second time.
void TF_Preview::FormShow(QObject*)
{
    Executed = false;
    AdrockComboBox1->SetItemIndex(0);
}

// Runs whenever the focus comes back to the field, for example after a zoom choice or Ctrl+G, so
// Executed keeps those later entries from generating the report again.
void TF_Preview::NumEdit1Enter(QObject*)
{
    if (Executed) return;
    if (Report* report = ppViewer1->GetReport()) report->PrintToDevices();
    // Set only after the generation has returned. If PrintToDevices throws, the flag stays false
    // and the next entry into the field tries again. Without a report the flag is set all the
    // same.
    Executed = true;
}

// Runs when the focus leaves the field and also on Enter, so tabbing away jumps to the typed page
// just as Enter does. Whether the page exists is not checked here; the number goes to the viewer
// as it is.
void TF_Preview::NumEdit1Exit(QObject*)
{
    // The number goes through its text, as typed or pasted: a value that is not a whole number in
    // the 32-bit range is a conversion error and the viewer stays where it is.
    const std::string text = FloatToStr(NumEdit1->Value(), ModuleFormat());
    const std::int64_t page = StrToInt(text);
    // The check has to come before the cast to int, which would keep only the low 32 bits:
    // 4294967297 would turn into page 1.
    if (page < std::numeric_limits<std::int32_t>::min() || page > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("'" + text + "' is not a valid integer value");
    ppViewer1->GotoPage(static_cast<int>(page));
}

// The largest vertical scroll position of the current page: a range of 1200 with 800 visible gives
// 400, and a range of 600 with 800 visible gives 0. It depends on the page and zoom in effect, so
// it must be asked for again after either changes.
int TF_Preview::Bottom() const
{
    // Never above the top: when the whole page is in view, the top is also the bottom, so Page Down
    // and Page Up still cross pages.
    return std::max(0, ppViewer1->VerticalRange() - ppViewer1->VisibleHeight());
}

// A zero delta leaves that axis untouched, so vertical keys never rewrite the horizontal position.
void TF_Preview::ScrollBy(int deltaX, int deltaY)
{
    if (deltaY) ppViewer1->SetVerticalPosition(ppViewer1->VerticalPosition() + deltaY);
    if (deltaX) ppViewer1->SetHorizontalPosition(ppViewer1->HorizontalPosition() + deltaX);
}

// Lets the user scroll and turn pages while the focus stays in the page field. Keys without a case
// here, digits among them, are simply left to the field.
void TF_Preview::NumEdit1KeyDown(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)
{
    // The key is left as it is: the page field gets it afterwards (the caret moves too).
    const int vInc = ppViewer1->VerticalIncrement();
    const int hInc = ppViewer1->HorizontalIncrement();
    // Only these four modifiers are compared, so the keypad flag Qt adds for numeric keypad keys
    // does not matter: Ctrl+Home counts from either block, while Ctrl+Shift+Home does not.
    const bool ctrlAlone =
        (Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
        Qt::ControlModifier;
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Goes to the typed page without moving the focus, so the arrow keys keep scrolling
        // afterwards.
        NumEdit1Exit(Sender);
        break;
    case Qt::Key_PageUp:
        if (ppViewer1->VerticalPosition() != 0) {
            ScrollBy(0, -10 * vInc);
        } else {
            // Reading upwards continues at the end of the previous page. Bottom() is evaluated
            // after the page change, so it measures the new page and not the one just left.
            ppViewer1->PriorPage();
            ppViewer1->SetVerticalPosition(Bottom());
        }
        break;
    case Qt::Key_PageDown:
        // The equality works because the viewer clamps positions. With a bottom of 400 and an
        // increment of 16, a step from 320 asks for 480 and lands on 400; the next Page Down then
        // finds the bottom and turns the page.
        if (ppViewer1->VerticalPosition() == Bottom()) {
            ppViewer1->NextPage();
            ppViewer1->SetVerticalPosition(0);
        } else {
            ScrollBy(0, 10 * vInc);
        }
        break;
    case Qt::Key_Home:
        if (ctrlAlone)
            ppViewer1->FirstPage();
        else
            ppViewer1->SetVerticalPosition(0);
        break;
    case Qt::Key_End:
        // With Ctrl alone the key goes to the last page; otherwise it stays on the current page
        // and shows its end.
        if (ctrlAlone)
            ppViewer1->LastPage();
        else
            ppViewer1->SetVerticalPosition(Bottom());
        break;
    case Qt::Key_Up:
        ScrollBy(0, -vInc);
        break;
    case Qt::Key_Down:
        ScrollBy(0, vInc);
        break;
    case Qt::Key_Left:
        ScrollBy(-hInc, 0);
        break;
    case Qt::Key_Right:
        ScrollBy(hInc, 0);
        break;
    default:
        break;
    }
}

// The page count is read again at each status change, so the field can widen as the report's count
// becomes known.
void TF_Preview::ppViewer1StatusChange(QObject*)
{
    L_Status->SetCaption(ppViewer1->Status());
    FitPageField(ppViewer1->PageCount());
}

// Keeps the field in step with navigation by buttons and keys. NumEdit1Exit goes to whatever
// number the field holds, so a stale one would pull the viewer back to the old page when the focus
// leaves.
void TF_Preview::ppViewer1PageChange(QObject*)
{
    NumEdit1->SetValue(ppViewer1->AbsolutePageNo());
}

// Only ever widens: a smaller page count later leaves the layout as it is. A count of zero is
// measured as one digit.
void TF_Preview::FitPageField(int pageCount)
{
    // The widest number the field must take whole: the last page, as the field shows it.
    QString widest = QString::number(std::max(1, pageCount));
    const QChar separator = QLatin1Char(ModuleFormat().ThousandSeparator);
    // Inserting from the right keeps the remaining positions valid. For 1234567 the separators go
    // in at 4 and then at 1, giving three groups; a three-digit number starts at 0 and gets none.
    for (qsizetype at = widest.size() - 3; at > 0; at -= 3)
        widest.insert(at, separator);
    const int grow = NumEdit1->WidthToFit(widest) - NumEdit1->width();
    if (grow <= 0) return;
    // The field widens to the right: what lies after it in the paging group, the group and the zoom
    // group beside it move over by as much.
    NumEdit1->resize(NumEdit1->width() + grow, NumEdit1->height());
    // The two buttons move inside Panel2 and Panel3 moves inside Panel4. The same shift suits
    // both, since Panel2 itself grows by that amount.
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton5), static_cast<QWidget*>(SpeedButton6),
                       static_cast<QWidget*>(Panel3)})
        w->move(w->x() + grow, w->y());
    Panel2->resize(Panel2->width() + grow, Panel2->height());
    Label2->resize(Label2->width() + grow, Label2->height());
    // Panel4 grows only when the zoom group would pass its right edge. With a growth of 20 and a
    // 138-pixel zoom group, the group ends at 180 + 138 = 318, so the 543 pixels stay.
    Panel4->resize(std::max(Panel4->width(), Panel3->x() + Panel3->width()), Panel4->height());
}

void TF_Preview::SpeedButton3Click(QObject*)
{
    ppViewer1->FirstPage();
}

void TF_Preview::SpeedButton4Click(QObject*)
{
    ppViewer1->PriorPage();
}

void TF_Preview::SpeedButton5Click(QObject*)
{
    ppViewer1->NextPage();
}

void TF_Preview::SpeedButton6Click(QObject*)
{
    ppViewer1->LastPage();
}

// The choice is found by its text, not its index, so each item added in the constructor needs a
// row here with exactly the same wording. A text without a row leaves the zoom unchanged.
void TF_Preview::AdrockComboBox1Change(QObject*)
{
    struct Zoom {
        const char* item;
        int percent; // 0: a setting instead of a percentage
        ReportViewer::ZoomSettingKind setting;
    };
    // The setting is read only in rows whose percentage is 0; "Tamanho Normal" and "100%"
    // therefore both end in SetZoomPercentage(100).
    static const Zoom zooms[] = {
        {"Largura da Página", 0, ReportViewer::zsPageWidth},
        {"Página Inteira", 0, ReportViewer::zsWholePage},
        {"Tamanho Normal", 100, ReportViewer::zsPercentage},
        {"10%", 10, ReportViewer::zsPercentage},
        {"25%", 25, ReportViewer::zsPercentage},
        {"50%", 50, ReportViewer::zsPercentage},
        {"75%", 75, ReportViewer::zsPercentage},
        {"100%", 100, ReportViewer::zsPercentage},
        {"150%", 150, ReportViewer::zsPercentage},
    };
    const QString text = AdrockComboBox1->Text();
    for (const Zoom& z : zooms) {
        if (text != QString::fromUtf8(z.item)) continue;
        if (z.percent)
            ppViewer1->SetZoomPercentage(z.percent);
        else
            ppViewer1->SetZoomSetting(z.setting);
        break;
    }
    // Returns the keys to the page field, so the arrows scroll the page again instead of changing
    // the zoom item.
    SetActiveControl(NumEdit1);
}

void TF_Preview::B_ImprimeClick(QObject*)
{
    ppViewer1->Print();
}

void TF_Preview::B_SairClick(QObject*)
{
    // Pages still being generated would hold the window open until the last one exists.
    ppViewer1->Cancel();
    Close();
}

// Goes through the button, so the menu item and Ctrl+P follow the same path as a click on the
// toolbar.
void TF_Preview::Imprime1Click(QObject*)
{
    B_Imprime->Click();
}

// Only moves the focus; the jump happens when the user presses Enter or leaves the field.
void TF_Preview::Irparapgina1Click(QObject*)
{
    SetActiveControl(NumEdit1);
}

void TF_Preview::Zoom1Click(QObject*)
{
    SetActiveControl(AdrockComboBox1);
}

// Escape arrives here as the item's shortcut and takes the button's path: cancel the generation,
// then close.
void TF_Preview::Sair1Click(QObject*)
{
    B_Sair->Click();
}

// Covers closings that bypass B_SairClick, such as the window frame's close button. Generation is
// cancelled before the base class handles the event.
void TF_Preview::closeEvent(QCloseEvent* e)
{
    ppViewer1->Cancel();
    Form::closeEvent(e);
}

} // namespace sup055
