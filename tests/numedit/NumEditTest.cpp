// The numeric edit driven as a user drives it: keys, clicks and focus moves in a real window under
// the offscreen platform, with the separators set by each test and the refusal beep counted.
#include "src/forms/NumEdit.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "src/data/ModuleFormat.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Any name other than "en" selects the Brazilian settings.
zorva::FormatSettings SettingsFor(const std::string& locale)
{
    return locale == "en" ? zorva::FormatSettings::EnUS() : zorva::FormatSettings::PtBR();
}

// A window with the control and a second one after it in tab order.
class NumEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = zorva::FormatSettings::PtBR();
        window = std::make_unique<QWidget>();
        window->resize(320, 120);
        // The window's first control takes the focus when it becomes active; the control under test
        // comes next in tab order, then its neighbour.
        start = new QLineEdit(window.get());
        start->setGeometry(200, 10, 100, 26);
        edit = Make(10);
        other = Make(60);
        // The text is recorded as the handler sees it, so a test can tell whether the rewrite on
        // entering had already happened.
        edit->OnEnter = [this](QObject*) { enterText.push_back(edit->text()); };
        edit->OnExit = [this](QObject*) { ++exits; };
        other->OnEnter = [this](QObject*) { ++otherEnters; };
        other->OnExit = [this](QObject*) { ++otherExits; };
        window->show();
        window->activateWindow();
        // Focus events depend on the window being active, so no test may start before this has
        // happened.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(start->hasFocus());
    }

    // The window is the parent and deletes the control, so the raw pointers kept in the fixture
    // are valid as long as the window lives. The order of creation gives the tab order.
    TNumEdit* Make(int top)
    {
        auto* control = new TNumEdit(window.get());
        control->setGeometry(10, top, 160, 26);
        // The control gets a pointer to the fixture's settings. A test that assigns to settings
        // therefore changes the separators of both controls at once, without telling them.
        control->SetFormatSettings(&settings);
        // Both controls add to the same counter, so a beep from either one shows up in a test.
        control->Beep = [this] { ++beeps; };
        return control;
    }

    // Entering selects the whole text, so the first character typed after this replaces it. A
    // failed assertion here ends the helper, not the test that called it.
    void Focus(TNumEdit* control)
    {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
    }

    // Types `keys` into the control; {Name} is a named key, anything else a character.
    void Type(const QString& keys)
    {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i] != u'{') {
                // Keys go to the control under test even when another widget has the focus. The
                // cast keeps one byte, so key strings must stay within Latin-1.
                QTest::keyClick(edit, static_cast<char>(keys[i].unicode()));
                continue;
            }
            // Every opening brace needs its closing one, because the scan resumes from the
            // position found. For "{BS}5", end is 3 and name is "BS"; i becomes 3, and the loop's
            // increment moves on to the 5.
            const qsizetype end = keys.indexOf(u'}', i);
            const QString name = keys.mid(i + 1, end - i - 1);
            i = end;
            if (name == "Home")
                QTest::keyClick(edit, Qt::Key_Home);
            else if (name == "End")
                QTest::keyClick(edit, Qt::Key_End);
            else if (name == "Left")
                QTest::keyClick(edit, Qt::Key_Left);
            else if (name == "Right")
                QTest::keyClick(edit, Qt::Key_Right);
            else if (name == "ShiftLeft")
                QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
            else if (name == "BS")
                QTest::keyClick(edit, Qt::Key_Backspace);
            else if (name == "Enter")
                QTest::keyClick(edit, Qt::Key_Return);
            else if (name == "CtrlA")
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            else if (name == "CtrlV")
                QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            else if (name == "CtrlC")
                QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
            else if (name == "CtrlX")
                QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
            else if (name == "CtrlLeft")
                QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier);
            else if (name == "CtrlShiftLeft")
                QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
            else if (name == "AltA")
                QTest::keyClick(edit, Qt::Key_A, Qt::AltModifier);
            else if (name == "AltX")
                QTest::keyClick(edit, Qt::Key_X, Qt::AltModifier);
            else if (name == "Alt5")
                QTest::keyClick(edit, Qt::Key_5, Qt::AltModifier);
            else if (name == "MetaA")
                QTest::keyClick(edit, Qt::Key_A, Qt::MetaModifier);

            else if (name == "SelAll")
                edit->selectAll();
            else
                ADD_FAILURE() << "unknown key " << name.toStdString();
        }
    }

    // Compares lengths, so an empty text with no selection also counts as all selected. Tests that
    // rely on this check a non-empty text as well.
    bool AllSelected() const { return edit->selectionLength() == edit->text().size(); }

    // Declared before the window so that it is destroyed after it: the controls hold a pointer to
    // it.
    zorva::FormatSettings settings;
    std::unique_ptr<QWidget> window;
    QLineEdit* start = nullptr;
    TNumEdit* edit = nullptr;
    TNumEdit* other = nullptr;
    int beeps = 0;
    int exits = 0;
    int otherEnters = 0;
    int otherExits = 0;
    std::vector<QString> enterText;
};

// --- typed characters ---

struct TypingCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits.
    const char* name;
    const char* locale;
    int decimals;
    const char* keys; // typed after entering, which selects the whole text ("0,00")
    const char* text;
    int cursor; // -1: not checked
    // The exact number of refusals expected over the whole key string, not just whether there was
    // one.
    int beeps;
};

class Typing : public NumEditTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, FollowsTheCharacterRules)
{
    const TypingCase& c = GetParam();
    settings = SettingsFor(c.locale);
    // Set before entering, because entering rewrites the text with this number of decimals.
    edit->SetDecimals(c.decimals);
    Focus(edit);
    Type(QString::fromLatin1(c.keys));
    EXPECT_EQ(edit->text().toStdString(), c.text);
    // A case that ends with a selection has no caret position worth fixing, so it passes -1 and
    // skips the check.
    if (c.cursor >= 0) {
        EXPECT_EQ(edit->cursorPosition(), c.cursor);
    }
    EXPECT_EQ(beeps, c.beeps);
}

// In "12345{Home}{Right}," the caret stands at 1; the comma goes in there and the digits after it
// are cut to two, giving "1,23" with the caret at 2. In FullDecimalsDigitAtCaret the caret is just
// after the comma of "12,34": the 5 is inserted and the last digit falls off, giving "12,53". At
// the end of the text there is no digit to push out, so the key is refused. With "15" and the
// caret at 1, a minus gives "-15" and moves the caret to 2, so it stays beside the same digit.
INSTANTIATE_TEST_SUITE_P(
    NumEdit, Typing,
    ::testing::Values(
        TypingCase{"TwoDecimals", "pt", 2, "12,3", "12,3", 4, 0},
        TypingCase{"FullStopIsTheSeparator", "pt", 2, "12.3", "12,3", 4, 0},
        TypingCase{"CommaIsTheSeparatorInEnglish", "en", 2, "12,3", "12.3", 4, 0},
        TypingCase{"NoDecimalsRefusesComma", "pt", 0, "1,2", "12", 2, 1},
        TypingCase{"NoDecimalsRefusesFullStop", "en", 0, "1.2", "12", 2, 1},
        TypingCase{"SecondSeparatorMovesCaret", "pt", 2, "12,3{Home},", "12,3", 3, 0},
        TypingCase{"SecondSeparatorThenDigit", "pt", 2, "12,3{Home},4", "12,43", 4, 0},
        TypingCase{"SeparatorCutsExcessDigits", "pt", 2, "12345{Home}{Right},", "1,23", 2, 0},
        TypingCase{"FullDecimalsDigitAtCaret", "pt", 2, "12,34{Home}{Right}{Right}{Right}5", "12,53", 4, 0},
        TypingCase{"FullDecimalsDigitAtEndRefused", "pt", 2, "12,345", "12,34", 5, 1},
        TypingCase{"FullDecimalsThreePlaces", "pt", 3, "1,2345", "1,234", 5, 1},
        TypingCase{"FullDecimalsSelectionReplaced", "pt", 2, "12,34{ShiftLeft}9", "12,39", 5, 0},
        TypingCase{"FullDecimalsBackspace", "pt", 2, "12,34{BS}", "12,3", 4, 0},
        TypingCase{"MinusOnPositive", "pt", 2, "15-", "-15", 3, 0},
        TypingCase{"MinusKeepsCaretByItsDigit", "pt", 2, "15{Left}-", "-15", 2, 0},
        TypingCase{"MinusOnNegative", "pt", 2, "15--", "15", 2, 0},
        TypingCase{"MinusAtStartOfNegative", "pt", 2, "15-{Home}-", "15", 0, 0},
        TypingCase{"MinusOnZero", "pt", 2, "0-", "0", 1, 0},
        TypingCase{"MinusOnWholeSelection", "pt", 2, "15{SelAll}-", "-", 1, 0},
        TypingCase{"MinusOnEmptyText", "pt", 2, "{BS}-5", "-5", 2, 0},
        TypingCase{"NothingBeforeMinus", "pt", 2, "15-{Home}3", "-15", 0, 1},
        TypingCase{"LetterRefused", "pt", 2, "1a2", "12", 2, 1},
        TypingCase{"SpaceAndPlusRefused", "pt", 2, "1 +2", "12", 2, 2},
        TypingCase{"EnterRefused", "pt", 0, "12{Enter}", "12", 2, 1},
        TypingCase{"CtrlAIsAControlCharacter", "pt", 0, "12{CtrlA}3", "123", 3, 1},
        // Keys held with Alt or Meta type nothing; modified keys still move the caret.
        TypingCase{"AltLettersTypeNothing", "pt", 2, "1{AltA}{AltX}", "1", 1, 0},
        TypingCase{"AltDigitTypesNothing", "pt", 2, "1{Alt5}2", "12", 2, 0},
        TypingCase{"MetaLetterTypesNothing", "pt", 2, "1{MetaA}2", "12", 2, 0},
        TypingCase{"CtrlArrowMovesTheCaret", "pt", 2, "123{CtrlLeft}4", "4123", 1, 0},
        TypingCase{"CtrlShiftArrowSelects", "pt", 2, "123{CtrlShiftLeft}5", "5", 1, 0},
        // The separator over the whole text replaces it (entering selects it all).
        TypingCase{"SeparatorOverWholeSelection", "pt", 2, ",5", ",5", 2, 0},
        TypingCase{"SeparatorOverWholeSelectionNoDecimals", "pt", 0, "7{SelAll},", "7", 1, 1},
        // Nothing before the minus sign: Backspace and the clipboard keys are refused there too.
        TypingCase{"BackspaceAtStartOfNegative", "pt", 2, "15-{Home}{BS}", "-15", 0, 1},
        TypingCase{"CtrlCAtStartOfNegative", "pt", 2, "15-{Home}{CtrlC}", "-15", 0, 1},
        TypingCase{"CtrlXAtStartOfNegative", "pt", 2, "15-{Home}{CtrlX}", "-15", 0, 1},
        TypingCase{"CtrlCWithoutBeep", "pt", 2, "12,3{SelAll}{CtrlC}", "12,3", -1, 0},
        TypingCase{"CtrlXWithoutBeep", "pt", 2, "12,3{ShiftLeft}{CtrlX}", "12,", 3, 0},
        TypingCase{"CtrlXOfWholeNegative", "pt", 2, "15-{SelAll}{CtrlX}", "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumEditTest, SeparatorsAreReadAtTheMomentOfUse)
{
    Focus(edit);
    Type("1,5");
    EXPECT_DOUBLE_EQ(edit->Value(), 1.5);
    // The assignment alone is enough, since the control reads the settings through its pointer.
    settings = zorva::FormatSettings::EnUS();
    EXPECT_DOUBLE_EQ(edit->Value(), 15); // the comma is no separator any more
    // The two Backspaces remove the 5 and the old comma, leaving "1"; the full stop is then
    // accepted as the current separator.
    Type("{BS}{BS}.7");
    EXPECT_EQ(edit->text(), "1.7");
}

TEST_F(NumEditTest, KeyPressHandlerSeesTheRawCharacterFirst)
{
    std::vector<QChar> seen;
    // The handler receives the character by reference and may replace it. Here x becomes 7 and is
    // accepted as a digit, while 9 becomes a null character, which is dropped without a beep. The
    // keys "x.9" therefore leave "7,".
    edit->OnKeyPress = [&](QObject*, QChar& key) {
        seen.push_back(key);
        if (key == u'x') key = u'7';
        if (key == u'9') key = QChar();
    };
    Focus(edit);
    Type("x.9");
    EXPECT_EQ(edit->text(), "7,");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], u'.'); // before the separator mapping
    EXPECT_EQ(beeps, 0);
}

TEST_F(NumEditTest, ClipboardKeysCopyAndCutTheSelection)
{
    Focus(edit);
    Type("-12,5{SelAll}{CtrlC}");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "-12,5");
    // End drops the selection first; the two shifted steps then select ",5", which is what the cut
    // must put on the clipboard.
    Type("{End}{ShiftLeft}{ShiftLeft}{CtrlX}");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ",5");
    EXPECT_EQ(edit->text(), "-12");
    EXPECT_EQ(beeps, 0);
}

// Found by the review of the foundation of 15/12/2026: 1, Alt+A, Alt+X typed "1ax".
TEST_F(NumEditTest, AltKeysRunTheWindowsShortcutsAndTypeNothing)
{
    int triggered = 0;
    auto* action = new QAction(window.get());
    action->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    window->addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    Focus(edit);
    Type("7{AltX}{AltA}");
    // Two Alt keys were sent but only Alt+X has an action. Alt+A matches no shortcut and must
    // still add no letter.
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(edit->text(), "7");
    EXPECT_EQ(beeps, 0);
}

TEST_F(NumEditTest, InputMethodTextFollowsTheCharacterRules)
{
    Focus(edit);
    QInputMethodEvent composed;
    // Composed text arrives as one event, yet its characters are judged one by one. The a and the
    // x are refused with a beep each, and the full stop becomes the comma, so "12,5" replaces the
    // selected text.
    composed.setCommitString("1a2.5x");
    QApplication::sendEvent(edit, &composed);
    EXPECT_EQ(edit->text(), "12,5");
    EXPECT_EQ(beeps, 2);
}

TEST_F(NumEditTest, ReadOnlyTextIsNeverChangedByTheRules)
{
    edit->SetValue(15);
    edit->setReadOnly(true);
    Focus(edit);
    // On an editable text each of the minus, comma and digit keys could change something. Here
    // they are ignored in silence: the single beep counted below belongs to the letter typed
    // afterwards.
    Type("{End}-,3{Home}-");
    EXPECT_EQ(edit->text(), "15,00");
    Type("a");
    EXPECT_EQ(beeps, 1); // refused characters are still answered
}

TEST_F(NumEditTest, TypingStopsWhenTheVisibleWidthIsFull)
{
    // How many digits fit depends on the font, so the test fixes no number. It asks for at least
    // one digit, fewer than twenty, and an unbroken beginning of what was typed.
    edit->resize(34, 24);
    edit->SetDecimals(0);
    Focus(edit);
    Type("12345678901234567890");
    const QString text = edit->text();
    EXPECT_GT(text.size(), 0);
    EXPECT_LT(text.size(), 20);
    EXPECT_TRUE(QString("12345678901234567890").startsWith(text));
    // A digit that no longer fits is dropped silently, unlike a refused character.
    EXPECT_EQ(beeps, 0);
}

// --- pasted text ---

struct PasteCase {
    const char* clip;
    // The number read from the text after pasting, which may skip characters that the text itself
    // keeps.
    double value;
};

class Paste : public NumEditTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(Paste, IsNotFilteredAndReadsDigitsAndFirstSeparator)
{
    // The clipboard is filled before the control is entered. Entering selects the text, so the
    // paste replaces it and the result equals the clip exactly.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(GetParam().clip));
    Focus(edit);
    Type("{CtrlV}");
    EXPECT_EQ(edit->text().toStdString(), GetParam().clip);
    EXPECT_DOUBLE_EQ(edit->Value(), GetParam().value);
    EXPECT_EQ(beeps, 0);
}

// In "1.234,56" the full stop is skipped and the comma starts the decimals, giving 1234.56. A
// later comma is skipped too, so "1,2,3" reads as 1.23. A minus counts at the very start of the
// text: "--5" is -5, but in "R$ -7" the minus comes later and the value is 7. Text without digits
// reads as zero.
INSTANTIATE_TEST_SUITE_P(NumEdit, Paste,
                         ::testing::Values(PasteCase{"1.234,56", 1234.56}, PasteCase{"-12,5", -12.5},
                                           PasteCase{"R$ -7", 7}, PasteCase{"--5", -5}, PasteCase{"abc", 0},
                                           PasteCase{"1,2,3", 1.23}, PasteCase{"-", 0}, PasteCase{"", 0},
                                           PasteCase{"0,0", 0}));

TEST_F(NumEditTest, PasteIgnoresTheFullDecimalPartAndIsRoundedOnEntering)
{
    // The clipboard characters take no part in the full-decimal rule: the edit pastes as usual.
    Focus(edit);
    Type("12,34");
    QGuiApplication::clipboard()->setText("56");
    Type("{CtrlV}");
    // The caret stands at the end after typing, so the pasted digits follow the two decimals
    // already there.
    EXPECT_EQ(edit->text(), "12,3456");
    EXPECT_EQ(beeps, 0);
    EXPECT_DOUBLE_EQ(edit->Value(), 12.3456);
    // Leaving rounds what is painted, 12.3456 to "12,35". Coming back with Backtab then rewrites
    // the text itself to that rounded form.
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->PlanUnfocusedPaint().Text, "12,35");
    QTest::keyClick(other, Qt::Key_Backtab);
    EXPECT_EQ(edit->text(), "12,35");
}

TEST_F(NumEditTest, PasteStopsWhenTheVisibleWidthIsFull)
{
    edit->resize(34, 24);
    QGuiApplication::clipboard()->setText("98765432109876543210");
    Focus(edit);
    Type("{CtrlV}");
    // The width limit applies to pasted text as well: the beginning that fits is kept and the rest
    // of the clip is left out.
    EXPECT_GT(edit->text().size(), 0);
    EXPECT_TRUE(QString("98765432109876543210").startsWith(edit->text()));
    EXPECT_LT(edit->text().size(), 20);
}

TEST_F(NumEditTest, DigitsBeyondTheFloatingRangeGiveAConversionError)
{
    // setText bypasses the typing rules. Four hundred nines exceed the largest double, about
    // 1.8e308, so the text consists of digits and still has no value.
    edit->setText(QString(400, u'9'));
    EXPECT_THROW(edit->Value(), zorva::EConvertError);
    // Painting must not throw, so a text that cannot be converted is painted as it stands.
    EXPECT_EQ(edit->PlanUnfocusedPaint().Text, edit->text());
    Focus(edit); // entering leaves such a text as it is
    EXPECT_EQ(edit->text(), QString(400, u'9'));
}

// --- entering, leaving, clicking ---

TEST_F(NumEditTest, EnteringRewritesTheTextAndLeavingOnlyRepaints)
{
    Focus(edit);
    Type("12,3");
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(other->hasFocus());
    EXPECT_EQ(exits, 1);
    // Leaving does not touch the text. The missing decimal shows in the painted form alone until
    // the control is entered again.
    EXPECT_EQ(edit->text(), "12,3");
    EXPECT_EQ(edit->PlanUnfocusedPaint().Text, "12,30");
    QTest::keyClick(other, Qt::Key_Backtab);
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), "12,30");
    EXPECT_TRUE(AllSelected());
    // Two entries: the first entering and the return with Backtab. Leaving adds none.
    ASSERT_EQ(enterText.size(), 2u);
    EXPECT_EQ(enterText[1], "12,30"); // the enter handler runs after the rewrite
}

TEST_F(NumEditTest, EmptyTextReadsAsZero)
{
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->Value(), 0);
    // The empty text is painted as a zero with the current decimals, though the text itself stays
    // empty until the control is entered.
    EXPECT_EQ(edit->PlanUnfocusedPaint().Text, "0,00");
    Focus(edit);
    EXPECT_EQ(edit->text(), "0,00");
    EXPECT_TRUE(AllSelected());
}

TEST_F(NumEditTest, ClickSelectsAllOnlyWhenItBringsTheFocus)
{
    edit->SetValue(1234.5);
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(20, 13));
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_TRUE(AllSelected());
    // The focus is already there, so this click only places the caret and so drops the selection
    // made by the first one.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(20, 13));
    EXPECT_EQ(edit->selectionLength(), 0);
}

TEST_F(NumEditTest, WindowActivationIsNoEnterOrExit)
{
    Focus(edit);
    ASSERT_EQ(enterText.size(), 1u);
    QWidget box;
    box.resize(100, 50);
    box.show();
    // Activating another window takes the keyboard focus from the edit, but it remains the focus
    // widget of its own window and gets the focus back later. The handlers must not take this for
    // leaving and entering.
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(exits, 0);
    // Still the single entry from Focus above, so returning to the window did not count as
    // entering.
    EXPECT_EQ(enterText.size(), 1u);
}

// --- range check ---

struct RangeCase {
    double min;
    double max;
    const char* keys;
    // Whether the focus may move on to the neighbour with this value.
    bool leaves;
};

class Range : public NumEditTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(Range, KeepsTheFocusWhileOutOfRange)
{
    const RangeCase& c = GetParam();
    edit->SetMinValue(c.min);
    edit->SetMaxValue(c.max);
    int outOfRange = 0;
    edit->OnOutOfRange = [&](QObject* sender) {
        EXPECT_EQ(sender, edit);
        ++outOfRange;
    };
    enum Way { Tab, Click, Code };
    // One control goes through the three ways in turn, so each pass begins in the state the
    // previous one left.
    for (Way way : {Tab, Click, Code}) {
        SCOPED_TRACE(way);
        // Cleared before the control is entered again. When the previous pass let the focus go,
        // entering makes the neighbour exit, so otherExits is compared only in the branch where
        // the focus stayed.
        exits = outOfRange = otherEnters = otherExits = 0;
        Focus(edit);
        // The keys replace the old text in every pass: either entering has just selected it, or
        // the refusal of the previous pass did.
        Type(QString::fromLatin1(c.keys));
        // Drops any selection, so that finding everything selected afterwards proves the refusal
        // selected it again.
        edit->setCursorPosition(0);
        if (way == Tab)
            QTest::keyClick(edit, Qt::Key_Tab);
        else if (way == Click)
            QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
        else
            other->setFocus(Qt::OtherFocusReason);
        if (c.leaves) {
            EXPECT_TRUE(other->hasFocus());
            EXPECT_EQ(exits, 1);
            EXPECT_EQ(outOfRange, 0);
        } else {
            EXPECT_TRUE(edit->hasFocus());
            EXPECT_TRUE(AllSelected());
            EXPECT_EQ(exits, 0);
            EXPECT_EQ(outOfRange, 1);
            // The neighbour must not notice the attempt at all: no enter handler followed by an
            // exit handler when the focus returns.
            EXPECT_EQ(otherEnters, 0);
            EXPECT_EQ(otherExits, 0);
        }
        // A handler for the out-of-range event takes the place of the beep.
        EXPECT_EQ(beeps, 0);
    }
}

// Both limits at zero switch the check off, so -99999 may leave. One limit other than zero makes
// both count: with 1 and 0, the value 5 is above the maximum and is refused, and with 0 and 10, -1
// is refused. The limits themselves are allowed, so 1 and 10 pass, while "0,99" is just below 1.
INSTANTIATE_TEST_SUITE_P(NumEdit, Range,
                         ::testing::Values(RangeCase{0, 0, "11", true}, RangeCase{0, 0, "-99999", true},
                                           RangeCase{1, 10, "11", false}, RangeCase{1, 10, "5", true},
                                           RangeCase{1, 10, "10", true}, RangeCase{1, 10, "1", true},
                                           RangeCase{1, 10, "0,99", false}, RangeCase{1, 0, "5", false},
                                           RangeCase{0, 10, "-1", false}, RangeCase{0, 10, "0", true}));

TEST_F(NumEditTest, OutOfRangeWithoutHandlerBeeps)
{
    edit->SetMinValue(1);
    edit->SetMaxValue(10);
    Focus(edit);
    Type("11");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(edit->hasFocus());
    // With no handler set, the refusal is announced by one beep.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(exits, 0);
}

TEST_F(NumEditTest, HandlerErrorReachesTheApplicationAndTheFocusStays)
{
    std::string reported;
    // The handler sits on the application-wide instance and captures a local string by reference,
    // so it must be taken off again before the test returns.
    zorva::Application::Instance().OnException = [&](QObject*, const zorva::Exception& e) {
        reported = e.Message();
    };
    edit->SetMaxValue(10);
    edit->OnOutOfRange = [](QObject*) { throw zorva::Exception("fora da faixa"); };
    Focus(edit);
    Type("11");
    // The exception starts inside event handling. It is expected to end up in OnException, not to
    // come out of this call.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, 5));
    zorva::Application::Instance().OnException = nullptr;
    EXPECT_EQ(reported, "fora da faixa");
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(exits, 0);
}

TEST_F(NumEditTest, HiddenControlLetsTheFocusGoUnchecked)
{
    int outOfRange = 0;
    edit->SetMaxValue(10);
    edit->OnOutOfRange = [&](QObject*) { ++outOfRange; };
    Focus(edit);
    Type("11");
    // Hiding a widget takes its focus away and the control cannot hold on to it. The range is not
    // checked, but the exit handler still runs.
    edit->hide();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(outOfRange, 0);
    EXPECT_EQ(exits, 1);
}

TEST(NumEditForm, ClearingTheActiveControlIsRefusedWhileOutOfRange)
{
    zorva::Form form;
    form.resize(200, 80);
    auto* edit = new TNumEdit(&form);
    edit->setGeometry(10, 10, 100, 24);
    int exits = 0, outOfRange = 0;
    edit->OnExit = [&](QObject*) { ++exits; };
    edit->OnOutOfRange = [&](QObject*) { ++outOfRange; };
    edit->SetMinValue(1);
    edit->SetMaxValue(10);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.SetActiveControl(edit);
    ASSERT_TRUE(edit->hasFocus());
    // Setting the value in code is not checked against the limits: 11 is accepted here, and the
    // check comes when the focus is to leave.
    edit->SetValue(11);
    // The caller learns of the refusal through EAbort; the out-of-range handler has run once by
    // then.
    EXPECT_THROW(form.SetActiveControl(nullptr), zorva::EAbort);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(outOfRange, 1);
    // With a value inside the limits the same call succeeds, and only now does the exit handler
    // run.
    edit->SetValue(5);
    form.SetActiveControl(nullptr);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_EQ(exits, 1);
}

// --- properties ---

TEST_F(NumEditTest, PropertiesRewriteTheText)
{
    EXPECT_EQ(edit->Decimals(), 2);
    EXPECT_EQ(edit->Alignment(), Qt::AlignRight);
    EXPECT_TRUE(edit->ShowSeparator());
    EXPECT_EQ(edit->MinValue(), 0);
    EXPECT_EQ(edit->MaxValue(), 0);

    edit->SetValue(1234.567);
    // The text carries no thousands separators; those appear only in the painted form.
    EXPECT_EQ(edit->text(), "1234,57");
    edit->SetDecimals(0);
    EXPECT_EQ(edit->text(), "1235");
    // The new text is built from the old text and not from the number first set. 1234.567 became
    // "1235" without decimals, so widening to three places gives "1235,000" and the lost digits do
    // not return.
    edit->SetDecimals(3);
    EXPECT_EQ(edit->text(), "1235,000");
    edit->SetValue(-0.5);
    EXPECT_EQ(edit->text(), "-0,500");
    // This call and the next must fail before changing anything: the text afterwards is still the
    // one from -0.5.
    EXPECT_THROW(edit->SetDecimals(256), zorva::Exception);
    EXPECT_THROW(edit->SetValue(std::numeric_limits<double>::quiet_NaN()), zorva::EConvertError);
    EXPECT_EQ(edit->text(), "-0,500");

    Focus(edit);
    // Moving the caret drops the selection, so the check below shows that SetValue selects the
    // text again in a focused control. The same is done for the alignment.
    edit->setCursorPosition(1);
    edit->SetValue(7);
    EXPECT_TRUE(AllSelected());
    edit->setCursorPosition(1);
    edit->SetAlignment(Qt::AlignHCenter);
    EXPECT_TRUE(AllSelected());
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(NumEditDefaults, SeparatorsAreTheModulesWhenNoneAreHandedOver)
{
    // ModuleFormat gives access to settings shared by the whole module, so a copy is kept and put
    // back at the end for the tests that follow.
    const zorva::FormatSettings saved = sup055::ModuleFormat();
    sup055::ModuleFormat().DecimalSeparator = ',';
    TNumEdit edit;
    edit.SetValue(1.5);
    EXPECT_EQ(edit.text(), "1,50");
    sup055::ModuleFormat().DecimalSeparator = '.';
    // The text is still "1,50". With the full stop as separator the comma is skipped, which leaves
    // the digits 150.
    EXPECT_EQ(edit.Value(), 150);
    sup055::ModuleFormat() = saved;
}

// --- painting without the focus ---

struct PaintCase {
    const char* locale;
    int decimals;
    bool separator;
    double value; // NaN: the text stays empty
    const char* painted;
};

class PaintedText : public NumEditTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(PaintedText, IsTheFormattedValue)
{
    const PaintCase& c = GetParam();
    settings = SettingsFor(c.locale);
    edit->SetDecimals(c.decimals);
    // SetValue rejects NaN, so it can mark the cases with an empty text. It needs isnan, because
    // NaN compares unequal even to itself.
    if (!std::isnan(c.value))
        edit->SetValue(c.value);
    else
        edit->clear();
    edit->SetShowSeparator(c.separator);
    EXPECT_EQ(edit->PlanUnfocusedPaint().Text.toStdString(), c.painted);
}

const double noValue = std::numeric_limits<double>::quiet_NaN();

// The separator flag affects the grouping alone: 1234567.5 is painted "1.234.567,50" with it and
// "1234567,50" without. The decimals are filled up with zeros, and an empty text is painted as
// "0,00" or "0" according to their number.
INSTANTIATE_TEST_SUITE_P(
    NumEdit, PaintedText,
    ::testing::Values(PaintCase{"pt", 2, true, 1234567.5, "1.234.567,50"},
                      PaintCase{"pt", 2, false, 1234567.5, "1234567,50"},
                      PaintCase{"en", 2, true, 1234567.5, "1,234,567.50"},
                      PaintCase{"pt", 2, true, -1234.5, "-1.234,50"}, PaintCase{"pt", 0, true, 1234, "1.234"},
                      PaintCase{"pt", 0, false, -1234, "-1234"}, PaintCase{"pt", 3, true, 0.5, "0,500"},
                      PaintCase{"pt", 2, true, noValue, "0,00"}, PaintCase{"pt", 0, true, noValue, "0"}));

// Columns of the grabbed control that hold text ink, inside the painted rectangle.
std::pair<int, int> InkColumns(TNumEdit* edit)
{
    const TNumEdit::PaintPlan plan = edit->PlanUnfocusedPaint();
    const QImage image = edit->grab().toImage();
    // The plan is in logical pixels and the grabbed image in device pixels. At a ratio of 2,
    // column 10 of the plan is read at column 20 of the image.
    const qreal ratio = image.devicePixelRatio();
    // Both stay at -1 when no ink is found, which the caller must check before using them.
    int first = -1, last = -1;
    for (int x = plan.Rect.left(); x <= plan.Rect.right(); ++x)
        for (int y = plan.Rect.top(); y <= plan.Rect.bottom(); ++y) {
            const QColor c = image.pixelColor(int(x * ratio), int(y * ratio));
            // Lightness runs from 0 to 255. A difference above 80 counts as ink, so faint edge
            // pixels of the smoothed letters are passed over.
            if (std::abs(c.lightness() - plan.Background.lightness()) > 80) {
                if (first < 0) first = x;
                last = x;
                // One dark pixel is enough for a column, so the rest of it is skipped. Columns are
                // visited from left to right, so the latest hit is also the rightmost.
                break;
            }
        }
    return {first, last};
}

TEST_F(NumEditTest, PaintedNumberFollowsTheAlignment)
{
    // The control is not entered in this test, so the grabbed image shows the painting done
    // without the focus.
    edit->SetValue(1234.5);
    for (Qt::Alignment a : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
        SCOPED_TRACE(int(a));
        edit->SetAlignment(a);
        const TNumEdit::PaintPlan plan = edit->PlanUnfocusedPaint();
        EXPECT_EQ(plan.Text, "1.234,50");
        const auto [first, last] = InkColumns(edit);
        // The gaps below would mean nothing if computed from -1, so the test stops here when no
        // ink was found.
        ASSERT_GE(first, 0) << "nothing painted";
        const int leftGap = first - plan.Rect.left();
        const int rightGap = plan.Rect.right() - last;
        // The ink and the advance width differ slightly, since the advance includes the space at
        // the sides of the characters; hence the tolerance.
        EXPECT_NEAR(last - first + 1, edit->fontMetrics().horizontalAdvance(plan.Text), 4);
        if (a == Qt::AlignLeft) {
            EXPECT_LE(leftGap, 6);
        } else if (a == Qt::AlignRight) {
            EXPECT_LE(rightGap, 6);
        } else {
            // Centring is judged by equal gaps, with a few pixels allowed for rounding and for
            // uneven space beside the first and last character.
            EXPECT_NEAR(leftGap, rightGap, 3);
        }
        EXPECT_EQ(plan.TextOrigin.y() - plan.Rect.top(), 1); // top margin of a sunken edge
    }
}

TEST_F(NumEditTest, DisabledControlPaintsGreyText)
{
    edit->SetValue(8);
    EXPECT_EQ(edit->PlanUnfocusedPaint().TextColor, edit->palette().color(QPalette::Normal, QPalette::Text));
    edit->setEnabled(false);
    // The disabled state changes the colour group and nothing else about the text, which is still
    // formatted with its decimals.
    EXPECT_EQ(edit->PlanUnfocusedPaint().TextColor,
              edit->palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(edit->PlanUnfocusedPaint().Text, "8,00");
}

TEST_F(NumEditTest, FlatFrameIsDrawnAroundTheShrunkRectangle)
{
    edit->SetValue(8);
    edit->SetCtl3D(false);
    TNumEdit::PaintPlan plan = edit->PlanUnfocusedPaint();
    EXPECT_TRUE(plan.FlatFrame);
    EXPECT_EQ(plan.FrameRect, edit->rect());
    // The frame takes one pixel on each side, and the text rectangle begins inside it.
    EXPECT_EQ(plan.Rect, edit->rect().adjusted(1, 1, -1, -1));
    // One pixel for the frame and one for the margin within it.
    EXPECT_EQ(plan.TextOrigin.y(), 2);
    const QImage image = edit->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), edit->palette().color(QPalette::Normal, QPalette::WindowText));
    // A point halfway down the right edge: together with the corner it shows that the frame is
    // really drawn on more than one side.
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() / 2),
              edit->palette().color(QPalette::Normal, QPalette::WindowText));

    // Without a border there is neither frame nor margin, so the rectangle is the whole control
    // and the text begins at its top.
    edit->setFrame(false);
    plan = edit->PlanUnfocusedPaint();
    EXPECT_FALSE(plan.FlatFrame);
    EXPECT_EQ(plan.Rect, edit->rect());
    EXPECT_EQ(plan.TextOrigin.y(), 0);
}

struct MarginCase {
    bool newStyle, border, ctl3D;
    int editLeft, systemFont, font;
    // Horizontal margin first, then the vertical one.
    QPoint margins;
};

TEST(NumEditMargins, FollowTheBorderAndTheFonts)
{
    // In the new style the left margin builds on editLeft: 2 without a border, 3 with a sunken
    // border and 4 with a flat one, while the top margin goes 0, 1, 2. In the old style with a
    // sunken border both margins match a quarter of the smaller font figure, rounded down: 13
    // against 16 gives 3, and 20 against 17 gives 4. Without a border the old style has no margin.
    const MarginCase cases[] = {
        {true, false, true, 2, 13, 16, {2, 0}}, {true, true, true, 2, 13, 16, {3, 1}},
        {true, true, false, 2, 13, 16, {4, 2}}, {false, true, true, 2, 13, 16, {3, 3}},
        {false, true, true, 2, 20, 17, {4, 4}}, {false, false, true, 2, 13, 16, {0, 0}},
    };
    for (const MarginCase& c : cases)
        EXPECT_EQ(TNumEdit::TextMargins(c.newStyle, c.border, c.ctl3D, c.editLeft, c.systemFont, c.font),
                  c.margins)
            << c.newStyle << c.border << c.ctl3D << " " << c.systemFont << "/" << c.font;
}

} // namespace
