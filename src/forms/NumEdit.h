// The numeric edit control: a single-line text box for one number. The user types only digits, one
// decimal separator and a minus sign, and at most `Decimals` digits after the separator. While it
// has the focus it shows the plain editable text; otherwise it paints the number formatted (with
// thousands separators when `ShowSeparator` is set). With a range set it keeps the focus while its
// number lies outside it.
//
// The text is the only state: `Value` is read from it every time. The separators are those of the
// format settings at the moment of use: the module's own unless others are handed over.
// Enter, exit and key events come from the platform's dispatcher like every other control's; the
// range check runs inside the exit so that a refused exit fires no `OnExit`.
#pragma once

#include "platform/core/FormatSettings.h"
#include "platform/ui/Control.h"

#include <QColor>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class TNumEdit : public zorva::GuardedWidget<QLineEdit>, public zorva::ControlEvents {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(bool ShowSeparator READ ShowSeparator WRITE SetShowSeparator)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)

public:
    explicit TNumEdit(QWidget* owner = nullptr);
    ~TNumEdit() override;

    // Reading converts the text (EConvertError when its digits exceed the floating range); writing
    // replaces the text with the number in fixed notation, without any range check.
    double Value() const;
    void SetValue(double value);
    // 0 to 255. Setting it rounds the current value to the new number of decimals.
    int Decimals() const { return decimals_; }
    void SetDecimals(int decimals);
    // With both bounds 0 there is no range; once either is non-zero both apply.
    double MinValue() const { return minValue_; }
    void SetMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value) { maxValue_ = value; }
    bool ShowSeparator() const { return showSeparator_; }
    void SetShowSeparator(bool show);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter (the horizontal part of what is given).
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    // Off: a framed control paints a flat one-pixel frame instead of the sunken edge.
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool ctl3D);

    // The settings whose separators are read at each use; nullptr means the module's (ModuleFormat).
    // The object must outlive the control.
    void SetFormatSettings(const zorva::FormatSettings* settings) { settings_ = settings; }
    const zorva::FormatSettings& Settings() const;

    // Called when the focus is about to leave while the number is out of range; without it the
    // control beeps.
    std::function<void(QObject* sender)> OnOutOfRange;
    // The refusal beep (a refused character, an out-of-range exit without handler).
    std::function<void()> Beep;

    // What the control paints while it does not have the focus, in widget coordinates.
    struct PaintPlan {
        QString Text;
        QRect Rect;        // filled with Background; the text is clipped to it
        QPoint TextOrigin; // top-left corner of the text
        bool FlatFrame = false;
        QRect FrameRect; // the one-pixel frame, when FlatFrame
        QColor TextColor;
        QColor Background;
    };
    PaintPlan PlanUnfocusedPaint() const;

    // Text margins (left, top) of the painted number. New-style controls add a border allowance
    // (0 without border, 1 with a three-dimensional one, 2 with a flat one) to the edit's own left
    // margin; old-style ones use a quarter of the smaller of the two font heights.
    static QPoint TextMargins(bool newStyleControls, bool border, bool ctl3D, int editLeftMargin,
                              int systemFontHeight, int fontHeight);

    void DoEnter(QObject* sender) override;
    void DoExit(QObject* sender) override;

    // The width at which `text` still fits whole in the field (typing stops where it is full).
    int WidthToFit(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    double TextToValue(const QString& text) const;
    bool TryTextToValue(const QString& text, double& value) const;
    bool CheckRange();
    bool CanKeepFocus() const;
    QString FixedText(double value) const;
    QChar DecimalSeparator() const;
    void TypeCharacter(QChar ch);
    void Refuse();
    void HandToEdit(QChar ch);
    bool Fits(const QString& text) const;
    void PasteFitting();
    int EditLeftMargin() const;

    Qt::Alignment alignment_ = Qt::AlignRight;
    int decimals_ = 2;
    double maxValue_ = 0;
    double minValue_ = 0;
    bool showSeparator_ = true;
    bool ctl3D_ = true;
    const zorva::FormatSettings* settings_ = nullptr;
    // Set while the range check puts the focus back, so those focus moves are no enter or exit.
    bool inRangeCheck_ = false;
    // The focus came with a mouse press that is still to be delivered.
    bool enteredByMouse_ = false;
};
