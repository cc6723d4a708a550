/*
 * Drives a masked date field, a flat button and the alignment helper as a user would, with key
 * presses and mouse clicks on a shown form. The date tests share a fixture that builds a small
 * window for each test, puts the focus in the date field and frees the window afterwards. Typed
 * text goes through the mask, leaving the field checks the date, and a refusal shows up as a
 * message box, a restored focus and an exit handler that did not run. The alignment test needs no
 * form and works on a bare parent widget.
 */
#include "UiTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Form.h"

#include <QPixmap>
#include <QPointer>

using namespace zorva;
using namespace zorva::test;

namespace {

class DateWindow : public Form {
public:
    DateWindow()
    {
        resize(300, 120);
        DateEdit1 = new DateEdit(this, "DateEdit1");
        DateEdit1->setGeometry(10, 10, 106, 22);
        Edit1 = new Edit(this, "Edit1");
        Edit1->setGeometry(10, 40, 100, 22);
        Button1 = new SpeedButton(this, "Button1", "&Visualiza", "Exibe");
        Button1->setGeometry(150, 10, 80, 26);
    }
    DateEdit* DateEdit1;
    Edit* Edit1;
    SpeedButton* Button1;
};

class DateEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = CreateForm<DateWindow>();
        ShowActive(w);
        w->SetActiveControl(w->DateEdit1);
        // Typing fills the mask from the cursor, so it has to start at the first day position for
        // "12" to become "12/  /    ".
        w->DateEdit1->setCursorPosition(0);
    }
    void TearDown() override { w->Free(); }
    DateWindow* w;
};

} // namespace

TEST_F(DateEditTest, BlankTextIsTheBareMaskAndKeepsEachCharacterInPlace)
{
    EXPECT_EQ(w->DateEdit1->Text(), "  /  /    ");
    EXPECT_TRUE(w->DateEdit1->IsBlank());
    TypeText("12");
    EXPECT_EQ(w->DateEdit1->Text(), "12/  /    ");
    EXPECT_FALSE(w->DateEdit1->IsBlank());
    // A half-typed date is a third state: no longer blank, but not readable as a date either, so
    // reading it throws instead of returning some default.
    EXPECT_THROW(w->DateEdit1->Date(), EConvertError);
    w->DateEdit1->Clear();
    EXPECT_EQ(w->DateEdit1->Text(), "  /  /    ");
    w->DateEdit1->SetDate(DateTime::Encode(2024, 2, 29));
    EXPECT_EQ(w->DateEdit1->Text(), "29/02/2024");
}

TEST_F(DateEditTest, TypedDatesAreReadAsDates)
{
    TypeText("05032024");
    EXPECT_EQ(w->DateEdit1->Text(), "05/03/2024");
    EXPECT_EQ(w->DateEdit1->Date(), DateTime::Encode(2024, 3, 5));
    Type(Qt::Key_Tab); // valid: leaves normally
    EXPECT_TRUE(w->Edit1->hasFocus());
}

TEST_F(DateEditTest, AnImpossibleDateIsRefusedWithAMessageAndTheFocusComesBack)
{
    // The script has to exist before the Tab below, because the refusal opens a modal message that
    // would otherwise wait for a user.
    ModalScript modal;
    Caught caught;
    int exits = 0;
    w->DateEdit1->OnExit = [&](QObject*) { ++exits; };
    TypeText("31022024");
    EXPECT_EQ(w->DateEdit1->Text(), "31/02/2024");
    Type(Qt::Key_Tab);
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].text, "'31/02/2024' não é uma data válida");
    EXPECT_EQ(modal.seen[0].type, mtError);
    EXPECT_EQ(modal.seen[0].buttons, mbOK);
    // Runs the event loop for a moment, so that a focus change still queued after the refusal has
    // happened before the focus is checked.
    QTest::qWait(10);
    EXPECT_TRUE(w->DateEdit1->hasFocus());
    EXPECT_EQ(exits, 0);                  // the field's own exit handler does not run on a refused date
    EXPECT_TRUE(caught.messages.empty()); // the message was the refusal; the abort is silent
    EXPECT_THROW(w->DateEdit1->Date(), EConvertError);

    // Leaving through code stops whatever wanted the focus gone.
    EXPECT_THROW(w->SetActiveControl(nullptr), EAbort);
    // The refused call showed the message again, so the count goes from 1 to 2; it must still be 2
    // after the blank field is left.
    EXPECT_EQ(modal.seen.size(), 2u);
    QTest::qWait(10);
    EXPECT_TRUE(w->DateEdit1->hasFocus());

    w->DateEdit1->Clear(); // blank is allowed
    Type(Qt::Key_Tab);
    EXPECT_EQ(modal.seen.size(), 2u);
    // This is the first exit that was accepted, so the handler has run once in the whole test.
    EXPECT_EQ(exits, 1);
}

TEST_F(DateEditTest, FlatButtonsNeverTakeTheFocus)
{
    int clicks = 0;
    w->Button1->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, w->Button1);
        ++clicks;
    };
    ClickOn(w->Button1);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(w->DateEdit1->hasFocus());
    EXPECT_EQ(w->Button1->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w->Button1->Hint(), "Exibe");
    EXPECT_EQ(w->Button1->toolButtonStyle(), Qt::ToolButtonTextOnly);
    QPixmap glyph(16, 16);
    glyph.fill(Qt::red);
    w->Button1->SetGlyph(QIcon(glyph));
    EXPECT_EQ(w->Button1->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // A disabled button ignores the click, so the count stays at the 1 from before.
    w->Button1->setEnabled(false);
    ClickOn(w->Button1);
    EXPECT_EQ(clicks, 1);
}

TEST(Align, ChildrenTakeTheSpaceTheirPredecessorsLeft)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* top = new Panel(&parent, "Top");
    top->resize(10, 30);
    SetAlign(top, Align::Top);
    auto* bottom = new Panel(&parent, "Bottom");
    bottom->resize(10, 20);
    SetAlign(bottom, Align::Bottom);
    auto* left = new Panel(&parent, "Left");
    left->resize(40, 10);
    SetAlign(left, Align::Left);
    auto* client = new Panel(&parent, "Client");
    SetAlign(client, Align::Client);
    auto* fixed = new Panel(&parent, "Fixed");
    fixed->setGeometry(5, 5, 7, 7);
    parent.resize(300, 120);
    // Space is handed out in the order Top, Bottom, Left, Client. Of 300 x 120, Top takes 30 rows
    // and Bottom 20, which leaves Left a height of 70 from y = 30; Left keeps its width of 40, so
    // Client gets 300 - 40 = 260. The size across the aligned edge is replaced (Top was 10 wide),
    // and a child without an alignment keeps its geometry.
    ArrangeAligned(&parent);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 30));
    EXPECT_EQ(bottom->geometry(), QRect(0, 100, 300, 20));
    EXPECT_EQ(left->geometry(), QRect(0, 30, 40, 70));
    EXPECT_EQ(client->geometry(), QRect(40, 30, 260, 70));
    EXPECT_EQ(fixed->geometry(), QRect(5, 5, 7, 7));
}
