/*
 * Builds the module's controls on Qt widgets by binding Qt signals to replaceable handler
 * functions and by drawing bevels from palette colours. Most constructors go through Named, which
 * sets the object name and makes sure the event dispatcher exists. Handlers called from a signal
 * run inside Guard, since an exception must not travel through Qt's own code. Handlers are looked
 * up when the signal fires, so they can be bound or replaced after construction.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/Dispatcher.h"
#include "platform/ui/PopupMenu.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTextEdit>

namespace zorva {
namespace {

void Named(QWidget* w, const char* name)
{
    w->setObjectName(QString::fromUtf8(name));
    // Controls get their enter, exit and key events from the dispatcher.
    Dispatcher::Instance();
}

// Raised puts the light colour on the top and left edges, Lowered the dark one. The bottom and
// right edges are drawn last, so the two corners shared by both pairs take their colour.
void DrawCut(QPainter& p, QRect r, BevelCut cut, const QPalette& pal)
{
    if (cut == BevelCut::None) return;
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor topLeft = cut == BevelCut::Raised ? light : dark;
    const QColor bottomRight = cut == BevelCut::Raised ? dark : light;
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

QFont WindowFont(int pixelHeight, bool bold)
{
    // The windows were laid out for "MS Sans Serif" 8 pt (11 px). Where it is missing, Liberation
    // Sans at the same pixel size is the closest free face we ship (its letters average 6.4 px
    // against about 6 px; the usual fallback, DejaVu Sans, is 6.8 px and overflows the captions).
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    // A size in pixels does not grow with the screen's DPI setting, which a size in points would
    // do, so captions keep fitting the fixed layouts.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void SetFontColor(QWidget* widget, const QColor& color)
{
    QPalette pal = widget->palette();
    // Labels draw with WindowText, buttons with ButtonText and text boxes with Text, so setting
    // all three works for any of these kinds. The colour goes into every colour group, so a
    // disabled widget shows it too.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        pal.setColor(role, color);
    widget->setPalette(pal);
}

bool IsMemo(const QWidget* widget)
{
    // The two editor classes are not derived from one another, so each needs its own cast. A null
    // widget gives false.
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// ---- SpeedButton ----

SpeedButton::SpeedButton(QWidget* parent, const char* name, const QString& caption, const QString& hint)
    : GuardedWidget<QToolButton>(parent)
{
    Named(this, name);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setText(caption);
    setToolTip(hint);
    UpdateStyle();
    // Only this path from Qt is guarded. Code that calls Click directly gets the handler's
    // exceptions itself.
    connect(this, &QToolButton::clicked, this, [this] { Guard([this] { Click(); }); });
}

void SpeedButton::SetCaption(const QString& caption)
{
    setText(caption);
    UpdateStyle();
}

void SpeedButton::SetGlyph(const QIcon& glyph)
{
    setIcon(glyph);
    UpdateStyle();
}

void SpeedButton::SetLayout(Layout layout)
{
    layout_ = layout;
    UpdateStyle();
}

// Must run after every change of icon, caption or layout, since Qt does not pick the style from
// the contents. Without an icon the button shows text only; an icon with an empty caption stands
// alone; with both, layout_ decides, and its default puts the caption under the icon.
void SpeedButton::UpdateStyle()
{
    if (icon().isNull())
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else if (text().isEmpty())
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        setToolButtonStyle(layout_ == Layout::GlyphLeft ? Qt::ToolButtonTextBesideIcon
                                                        : Qt::ToolButtonTextUnderIcon);
}

void SpeedButton::Click()
{
    if (OnClick) OnClick(this);
}

// ---- ToolBar ----

ToolBar::ToolBar(QWidget* parent, const char* name) : GuardedWidget<QFrame>(parent)
{
    Named(this, name);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // This stretch stays the last item and takes up the spare width, which keeps the buttons
    // packed at the left.
    layout_->addStretch(1);
}

void ToolBar::AddControl(QWidget* control, int index)
{
    // The stretch is the last item, so its index is the end position for controls. With two
    // buttons the count is 3 and stretchAt is 2: an index of -1 or 7 becomes 2, and the control
    // goes in just before the stretch.
    const int stretchAt = layout_->count() - 1;
    if (index < 0 || index > stretchAt) index = stretchAt;
    control->setParent(this);
    // A new widget already has a default width, so the width alone does not tell whether a size
    // was chosen; Qt sets WA_Resized once the widget has been sized explicitly. The button size is
    // read now, so changing ButtonWidth later affects only controls added afterwards.
    if (control->width() <= 0 || control->testAttribute(Qt::WA_Resized) == false)
        control->setFixedSize(ButtonWidth, ButtonHeight);
    else
        control->setFixedSize(control->size());
    layout_->insertWidget(index, control, 0, Qt::AlignVCenter);
}

QWidget* ToolBar::AddDivider(const char* name, int width, int index)
{
    auto* divider = new QWidget(this);
    divider->setObjectName(QString::fromUtf8(name));
    // This explicit resize marks the divider as sized, so AddControl keeps its width instead of
    // giving it the button size.
    divider->resize(width, ButtonHeight);
    AddControl(divider, index);
    return divider;
}

// ---- Panel ----

Panel::Panel(QWidget* parent, const char* name) : GuardedWidget<QFrame>(parent)
{
    Named(this, name);
    // Without this the panel would not paint its Window colour, and SetColor would have no visible
    // effect.
    setAutoFillBackground(true);
    SetBevel(BevelCut::Raised);
}

void Panel::SetColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
}

void Panel::SetBevel(BevelCut outer, BevelCut inner)
{
    outer_ = outer;
    inner_ = inner;
    // Each bevel present counts as one pixel, so the margin is 0, 1 or 2. ArrangeAligned works
    // from the contents rectangle, which keeps aligned children off the bevels. Children already
    // placed stay where they are until the next arrangement.
    const int width = (outer != BevelCut::None) + (inner != BevelCut::None);
    setContentsMargins(width, width, width, width);
    update();
}

void Panel::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void Panel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    ArrangeAligned(this);
}

void Panel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    QRect r = rect().adjusted(0, 0, -1, -1);
    DrawCut(p, r, outer_, palette());
    // The inner bevel moves in by one pixel only when an outer one takes up the edge.
    if (outer_ != BevelCut::None) r.adjust(1, 1, -1, -1);
    DrawCut(p, r, inner_, palette());
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, caption_);
    }
}

// ---- Bevel ----

Bevel::Bevel(QWidget* parent, const char* name, Shape shape) : GuardedWidget<QWidget>(parent), shape_(shape)
{
    setObjectName(QString::fromUtf8(name));
}

void Bevel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // A dark line with a light one next to it, to the right or below, looks like an engraved
    // groove.
    auto pair = [&](QPoint a1, QPoint a2, QPoint b1, QPoint b2) {
        p.setPen(dark);
        p.drawLine(a1, a2);
        p.setPen(light);
        p.drawLine(b1, b2);
    };
    switch (shape_) {
    case Shape::BottomLine:
        pair({r.left(), r.bottom() - 1}, {r.right(), r.bottom() - 1}, r.bottomLeft(), r.bottomRight());
        break;
    case Shape::TopLine:
        pair(r.topLeft(), r.topRight(), {r.left(), r.top() + 1}, {r.right(), r.top() + 1});
        break;
    case Shape::LeftLine:
        pair(r.topLeft(), r.bottomLeft(), {r.left() + 1, r.top()}, {r.left() + 1, r.bottom()});
        break;
    case Shape::RightLine:
        pair({r.right() - 1, r.top()}, {r.right() - 1, r.bottom()}, r.topRight(), r.bottomRight());
        break;
    case Shape::Box:
    case Shape::Frame:
        DrawCut(p, r, BevelCut::Lowered, palette());
        // A raised box inside the lowered one puts light beside dark on all four sides, giving the
        // same groove as the single lines.
        if (shape_ == Shape::Frame) DrawCut(p, r.adjusted(1, 1, -1, -1), BevelCut::Raised, palette());
        break;
    }
}

// ---- Label, CheckBox, RadioButton, Edit, Memo ----

Label::Label(QWidget* parent, const char* name, const QString& caption)
    : GuardedWidget<QLabel>(caption, parent)
{
    Named(this, name);
}

CheckBox::CheckBox(QWidget* parent, const char* name, const QString& caption)
    : GuardedWidget<QCheckBox>(caption, parent)
{
    Named(this, name);
    // clicked comes from the user's action, or from a click made by code, but not from setChecked,
    // so SetChecked does not run OnClick.
    connect(this, &QCheckBox::clicked, this, [this] {
        if (OnClick) Guard([this] { OnClick(this); });
    });
}

RadioButton::RadioButton(QWidget* parent, const char* name, const QString& caption)
    : GuardedWidget<QRadioButton>(caption, parent)
{
    Named(this, name);
    // As with the check box, SetChecked stays silent. A button that loses its mark because another
    // in the group was chosen does not run OnClick either.
    connect(this, &QRadioButton::clicked, this, [this] {
        if (OnClick) Guard([this] { OnClick(this); });
    });
}

Edit::Edit(QWidget* parent, const char* name) : GuardedWidget<QLineEdit>(parent)
{
    Named(this, name);
    // Unlike the clicks above, textChanged also fires when code changes the text, so SetText with
    // a different text runs OnChange. A handler that sets the text of its own box is entered
    // again.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) Guard([this] { OnChange(this); });
    });
}

ComboBox::ComboBox(QWidget* parent, const char* name) : GuardedWidget<QComboBox>(parent)
{
    Named(this, name);
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange) Guard([this] { OnChange(this); });
    });
}

Memo::Memo(QWidget* parent, const char* name) : GuardedWidget<QPlainTextEdit>(parent)
{
    Named(this, name);
}

bool Memo::viewportEvent(QEvent* e)
{
    // The editor's own menu would open from the viewport; the memo's pop-up menu takes its place.
    if (e->type() == QEvent::ContextMenu && Popup) {
        PopupMenu* menu = Popup;
        const QPoint at = static_cast<QContextMenuEvent*>(e)->globalPos();
        // Returning true afterwards ends the event here, so the editor's menu does not follow. A
        // memo without a Popup falls through to the base class and keeps Qt's menu.
        Guard([&] { menu->exec(at); });
        return true;
    }
    // Mouse and paint events of a scrolling editor arrive through its viewport, not through
    // event(), so the guard of GuardedWidget does not cover them and is needed here as well.
    return GuardReturn(true, [&] { return QPlainTextEdit::viewportEvent(e); });
}

} // namespace zorva
