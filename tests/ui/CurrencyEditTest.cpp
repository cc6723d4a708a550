// The numeric edit as a user drives it: typing, leaving the box, the shown text and the values read.
#include "UiTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CurrencyEdit.h"
#include "platform/ui/Form.h"

using namespace zorva;
using namespace zorva::test;

namespace {

// Two numeric fields with different rules: Edit1 holds whole numbers shown with "0", while Amount
// keeps its default decimals and uses Brazilian separators. Other is there to take the focus,
// since the display text appears when a field is left.
class CodeWindow : public Form {
public:
    CodeWindow()
    {
        resize(300, 120);
        Edit1 = new CurrencyEdit(this, "Edit1");
        Edit1->setGeometry(10, 10, 81, 21);
        Edit1->SetDecimalPlaces(0);
        Edit1->SetDisplayFormat("0");
        Amount = new CurrencyEdit(this, "Amount");
        Amount->setGeometry(10, 40, 120, 21);
        Other = new Edit(this, "Other");
        Other->setGeometry(10, 70, 100, 21);
        Amount->SetFormatSettings(&ptBR);
    }
    // Amount is handed the address of this object, so it is a member that lives with the window
    // and not a local of the constructor.
    FormatSettings ptBR = FormatSettings::PtBR();
    CurrencyEdit* Edit1;
    CurrencyEdit* Amount;
    Edit* Other;
};

class CurrencyEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = CreateForm<CodeWindow>();
        ShowActive(w);
    }
    void TearDown() override { w->Free(); }
    void Enter(QWidget* control)
    {
        w->SetActiveControl(control);
        // Typed keys go to the focused widget, so the focus must really have arrived before a test
        // types.
        ASSERT_EQ(QApplication::focusWidget(), control);
    }
    CodeWindow* w;
};

} // namespace

TEST_F(CurrencyEditTest, AWholeNumberFieldTakesOnlyDigitsAndALeadingMinus)
{
    EXPECT_EQ(w->Edit1->text(), "");
    EXPECT_TRUE(w->Edit1->alignment() & Qt::AlignRight);
    Enter(w->Edit1);
    // The letter, both separators, the space and the minus in the middle are dropped one by one,
    // and the digits around them stay.
    TypeText("1a2.3,4-5 6");
    EXPECT_EQ(w->Edit1->text(), "123456");
    EXPECT_EQ(w->Edit1->Value(), 123456.0);
    EXPECT_EQ(w->Edit1->AsInteger(), 123456);
    w->Edit1->selectAll();
    // The first key replaces the selected text, so the minus lands at the start, where it is
    // accepted.
    TypeText("-42");
    EXPECT_EQ(w->Edit1->AsInteger(), -42);
    // Pasted text is held to the same rule.
    w->Edit1->selectAll();
    // An insertion is accepted or refused as a whole: the 9 is not kept without the x, and the
    // selected -42 survives.
    w->Edit1->insert("9x");
    EXPECT_EQ(w->Edit1->text(), "-42");
}

TEST_F(CurrencyEditTest, LeavingRunsTheExitHandlerWithTheTypedValueAndShowsTheDisplayFormat)
{
    std::vector<double> seen;
    w->Edit1->OnExit = [&](QObject* sender) {
        EXPECT_EQ(sender, w->Edit1);
        seen.push_back(w->Edit1->Value());
    };
    Enter(w->Edit1);
    TypeText("0042");
    Type(Qt::Key_Tab);
    // The handler already reads 42 from the typed "0042", and the leading zeros are gone from the
    // shown text once the field is left.
    ASSERT_EQ(seen, std::vector<double>{42});
    EXPECT_EQ(w->Edit1->text(), "42");
    // Back in the box the plain number is there to edit, and clearing it means zero.
    Enter(w->Edit1);
    w->Edit1->selectAll();
    Type(Qt::Key_Delete);
    Type(Qt::Key_Tab);
    EXPECT_EQ(seen.back(), 0.0);
    EXPECT_EQ(w->Edit1->text(), "");
}

TEST_F(CurrencyEditTest, IsBlankWhileZeroWhateverWasTypedOrSet)
{
    // A lone minus is not a number yet, but it counts as zero like the other entries, and zero is
    // shown as an empty box.
    for (const char* typed : {"0", "000", "-0", "-"}) {
        Enter(w->Edit1);
        w->Edit1->selectAll();
        TypeText(typed);
        w->SetActiveControl(w->Other);
        EXPECT_EQ(w->Edit1->text(), "") << typed;
        EXPECT_EQ(w->Edit1->Value(), 0.0) << typed;
    }
    w->Edit1->SetValue(7);
    EXPECT_EQ(w->Edit1->text(), "7");
    w->Edit1->Clear();
    EXPECT_EQ(w->Edit1->text(), "");
    // Changes the shown text at once, without a new value or a focus change: the same zero now
    // appears through the "0" format.
    w->Edit1->SetZeroEmpty(false);
    EXPECT_EQ(w->Edit1->text(), "0");
}

TEST_F(CurrencyEditTest, DecimalsFollowTheHandedSettingsNotTheProcessLocale)
{
    Enter(w->Amount);
    // The dot is dropped and the comma starts the decimals. The third decimal is refused as it is
    // typed, not rounded, so the result is 12345,67 and not 12345,68.
    TypeText("1234.5,678");
    EXPECT_EQ(w->Amount->text(), "12345,67");
    EXPECT_DOUBLE_EQ(w->Amount->Value(), 12345.67);
    w->SetActiveControl(w->Other);
    // Thousand separators belong to the display only; on entering the field again they are gone,
    // so the user edits a plain number.
    EXPECT_EQ(w->Amount->text(), "12.345,67");
    Enter(w->Amount);
    EXPECT_EQ(w->Amount->text(), "12345,67");
    // Setting a value rounds it to the field's decimals.
    w->Amount->SetValue(2.675);
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. Expecting 2.68 holds the field to rounding by the decimal digits.
    EXPECT_EQ(w->Amount->Value(), 2.68);
    // Fewer decimals round the value already held, not just its text: 2.68 becomes 3.
    w->Amount->SetDecimalPlaces(0);
    EXPECT_EQ(w->Amount->Value(), 3.0);
}

TEST_F(CurrencyEditTest, AnIntegerOutsideThe32BitRangeIsAClearError)
{
    w->Edit1->SetValue(2147483647);
    EXPECT_EQ(w->Edit1->AsInteger(), 2147483647);
    // One above the largest 32-bit integer, 2147483647. The field accepts it because it holds a
    // double; only reading it as an integer fails, and the value is still intact afterwards.
    w->Edit1->SetValue(2147483648.0);
    try {
        w->Edit1->AsInteger();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'2147483648' não é um número inteiro válido");
    }
    EXPECT_EQ(w->Edit1->Value(), 2147483648.0);
}

TEST_F(CurrencyEditTest, KeyDownSeesFunctionKeysAndCanStopThem)
{
    std::vector<int> keys;
    // The key comes by reference, and setting it to 0 stops it. It is recorded first, so F3 is in
    // the list although it was stopped, while 5 passes through and is typed.
    w->Edit1->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        keys.push_back(key);
        if (key == Qt::Key_F3) key = 0;
    };
    Enter(w->Edit1);
    Type(Qt::Key_F3);
    Type(Qt::Key_5);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_F3, Qt::Key_5}));
    EXPECT_EQ(w->Edit1->text(), "5");
}
