// The plain controls of the module's windows: flat speed button, tool bar, panel, bevel, label,
// check box, radio button, text box and memo. Each is the Qt widget it names with the module's
// vocabulary on top (caption, hint, checked, click handler), a component name (the object name by
// which handlers and tests find it) and the guarded event() of every library widget.
#pragma once

#include "platform/ui/Control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

#include <functional>

class QHBoxLayout;

namespace zorva {

// A flat button that never takes the focus (so the control being edited keeps it); caption with an
// "&" accelerator, hint, optional glyph (above the caption when both are given, or at its left).
class SpeedButton : public GuardedWidget<QToolButton>, public ControlEvents {
public:
    enum class Layout { GlyphTop, GlyphLeft };

    SpeedButton(QWidget* parent, const char* name, const QString& caption = {}, const QString& hint = {});

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    void SetGlyph(const QIcon& glyph);
    void SetLayout(Layout layout);

    // Runs the bound handler as a click does; exceptions pass to the caller.
    void Click();
    std::function<void(QObject* sender)> OnClick;

private:
    void UpdateStyle();
    Layout layout_ = Layout::GlyphTop;
};

// A strip of buttons laid out from the left; `ButtonWidth` and `ButtonHeight` are the sizes of
// buttons added without their own.
class ToolBar : public GuardedWidget<QFrame>, public ControlEvents {
public:
    ToolBar(QWidget* parent, const char* name);

    int ButtonWidth = 23;
    int ButtonHeight = 22;
    // Adds a control at the end (or at `index`); it keeps its own size when it has one.
    void AddControl(QWidget* control, int index = -1);
    // A divider of `width` pixels.
    QWidget* AddDivider(const char* name, int width, int index = -1);

private:
    QHBoxLayout* layout_;
};

enum class BevelCut { None, Lowered, Raised };

// A container with optional outer and inner bevels and a background colour.
class Panel : public GuardedWidget<QFrame>, public ControlEvents {
public:
    Panel(QWidget* parent, const char* name);

    void SetColor(const QColor& color);
    void SetBevel(BevelCut outer, BevelCut inner = BevelCut::None);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    BevelCut outer_ = BevelCut::Raised;
    BevelCut inner_ = BevelCut::None;
    QString caption_;
};

// A line or box drawn in the bevel style.
class Bevel : public GuardedWidget<QWidget> {
public:
    enum class Shape { Box, Frame, TopLine, BottomLine, LeftLine, RightLine };
    Bevel(QWidget* parent, const char* name, Shape shape = Shape::Box);
    Shape GetShape() const { return shape_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Shape shape_;
};

class Label : public GuardedWidget<QLabel>, public ControlEvents {
public:
    Label(QWidget* parent, const char* name, const QString& caption = {});
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
};

class CheckBox : public GuardedWidget<QCheckBox>, public ControlEvents {
public:
    CheckBox(QWidget* parent, const char* name, const QString& caption = {});
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    std::function<void(QObject* sender)> OnClick;
};

class RadioButton : public GuardedWidget<QRadioButton>, public ControlEvents {
public:
    RadioButton(QWidget* parent, const char* name, const QString& caption = {});
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    std::function<void(QObject* sender)> OnClick;
};

// A single-line text box.
class Edit : public GuardedWidget<QLineEdit>, public ControlEvents {
public:
    Edit(QWidget* parent, const char* name);
    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
    std::function<void(QObject* sender)> OnChange;
};

// A drop-down list of texts that cannot be edited. `OnChange` runs when the user chooses an item,
// not when code selects one.
class ComboBox : public GuardedWidget<QComboBox>, public ControlEvents {
public:
    ComboBox(QWidget* parent, const char* name);
    QString Text() const { return currentText(); }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index) { setCurrentIndex(index); }
    std::function<void(QObject* sender)> OnChange;
};

// A multi-line text editor: Enter starts a new line in it.
class Memo : public GuardedWidget<QPlainTextEdit>, public ControlEvents {
public:
    Memo(QWidget* parent, const char* name);
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }

protected:
    bool viewportEvent(QEvent* e) override;
};

// True for multi-line text editors (plain or rich).
bool IsMemo(const QWidget* widget);

// The font of the module's windows: "MS Sans Serif" at `pixelHeight` pixels, or the metric-close
// Liberation Sans at the same size where that face is not installed.
QFont WindowFont(int pixelHeight = 11, bool bold = false);
// Sets the text colour of a widget (and its children that inherit it).
void SetFontColor(QWidget* widget, const QColor& color);

} // namespace zorva
