/*
 * Drives forms and their controls through Qt focus, key, mouse, timer and paint events, then
 * checks which handlers ran, in what order, and where a thrown exception ended up. The fixture
 * cases share a window whose text fields append to one log, so input can be compared with an exact
 * list of enters and exits. A case that needs a modal answer queues it in a ModalScript before the
 * code that asks. A case that runs a real modal loop posts a timer first, because ShowModal
 * returns only once something ends that loop. Caught must exist before a failure is provoked.
 */
#include "UiTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace zorva;
using namespace zorva::test;

namespace {

// A window with two text boxes, a memo and a flat button; every enter and exit is logged.
class Window : public Form {
public:
    explicit Window(QWidget* owner = nullptr) : Form(owner)
    {
        SetName("F_Test");
        resize(300, 200);
        Edit1 = new Edit(this, "Edit1");
        Edit1->setGeometry(10, 10, 100, 22);
        Edit2 = new Edit(this, "Edit2");
        Edit2->setGeometry(10, 40, 100, 22);
        Memo1 = new Memo(this, "Memo1");
        Memo1->setGeometry(10, 70, 100, 60);
        Button1 = new SpeedButton(this, "Button1", "&Go");
        Button1->setGeometry(150, 10, 60, 26);
        for (QWidget* w :
             {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Memo1)}) {
            // The Qt object name ends up in the log, so the names given to the constructors above
            // must match the expected lists, as in "exit Edit1".
            const std::string name = w->objectName().toStdString();
            Events(w).OnEnter = [this, name](QObject*) { log.push_back("enter " + name); };
            Events(w).OnExit = [this, name](QObject*) { log.push_back("exit " + name); };
        }
    }
    Edit* Edit1;
    Edit* Edit2;
    Memo* Memo1;
    SpeedButton* Button1;
    std::vector<std::string> log;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = CreateForm<Window>();
        ShowActive(w);
        // Making Edit1 active may log an enter of its own, so the log is cleared after it. The
        // cases rely on starting with Edit1 focused and an empty log.
        w->SetActiveControl(w->Edit1);
        w->log.clear();
    }
    void TearDown() override
    {
        if (w) w->Free();
    }
    // Turns null if the window is destroyed during a test, which keeps TearDown from freeing it a
    // second time.
    QPointer<Window> w;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(FormTest, ExitRunsOnTabOnClickAndOnClearingTheActiveControl)
{
    Type(Qt::Key_Tab);
    EXPECT_EQ(w->log, (Log{"exit Edit1", "enter Edit2"}));

    w->log.clear();
    ClickOn(w->Edit1);
    EXPECT_EQ(w->log, (Log{"exit Edit2", "enter Edit1"}));

    w->log.clear();
    // No control takes over, so an exit is logged with no enter after it.
    w->SetActiveControl(nullptr);
    EXPECT_EQ(w->log, (Log{"exit Edit1"}));
    EXPECT_EQ(w->ActiveControl(), nullptr);
    EXPECT_FALSE(w->Edit1->hasFocus());
}

TEST_F(FormTest, NoExitWhenAWindowOpensOverItOrAFlatButtonIsClicked)
{
    // A message box: the hook shows a real window and makes it active while it is being asked.
    ModalScript modal;
    // Runs inside the MessageDlg call. The box is a local, so it is gone again before the answer
    // is returned to the click handler.
    modal.Then([&](ModalRequest&) {
        QWidget box;
        box.resize(100, 50);
        ShowActive(&box);
        EXPECT_FALSE(w->isActiveWindow());
        return static_cast<int>(mrOk);
    });
    w->Button1->OnClick = [](QObject*) { MessageDlg(QString("Olá"), mtInformation, mbOK); };
    ClickOn(w->Button1);
    // Without this check the empty log below would also pass if the click had never asked
    // anything.
    ASSERT_EQ(modal.seen.size(), 1u);
    w->activateWindow(); // what the window manager does once the box is gone
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_TRUE(w->Edit1->hasFocus());
    EXPECT_EQ(w->log, Log{}); // neither exit nor enter: only the activation moved
    // The exit of Edit1 was held back, not lost: it comes now, when the focus really moves within
    // the window.
    Type(Qt::Key_Tab);
    EXPECT_EQ(w->log, (Log{"exit Edit1", "enter Edit2"}));
}

TEST_F(FormTest, ClearingTheActiveControlPropagatesAnExitFailureAndKeepsTheFocus)
{
    // Replaces the logging handler. Because SetActiveControl is called directly, the exception
    // comes back to the caller and the focus stays where it was.
    Events(w->Edit1).OnExit = [](QObject*) { throw Exception("código inválido"); };
    EXPECT_THROW(w->SetActiveControl(nullptr), Exception);
    EXPECT_TRUE(w->Edit1->hasFocus());
    // The exit is still pending: the next move runs it again.
    int exits = 0;
    Events(w->Edit1).OnExit = [&](QObject*) { ++exits; };
    w->SetActiveControl(w->Edit2);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(w->Edit2->hasFocus());
}

TEST_F(FormTest, HandlerExceptionsReachTheApplicationAndTheWindowStaysUsable)
{
    Caught caught;
    int clicks = 0;
    w->Button1->OnClick = [&](QObject*) {
        ++clicks;
        throw Exception("falha no clique");
    };
    // Here the exit is set off by a key event, so there is no caller to throw to: the message goes
    // to the application's handler and the focus still moves to Edit2.
    Events(w->Edit1).OnExit = [](QObject*) {
        throw EDatabaseError("ORA-00942: table or view does not exist");
    };
    // Throws for F3 alone, so the "ok" typed later gets through and shows that the edit still
    // works.
    Events(w->Edit2).OnKeyDown = [](QObject*, int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_F3) throw Exception("falha na tecla");
    };

    ClickOn(w->Button1);
    Type(Qt::Key_Tab); // exit of Edit1 fails inside the focus event
    EXPECT_TRUE(w->Edit2->hasFocus());
    Type(Qt::Key_F3);
    TypeText("ok");
    EXPECT_EQ(w->Edit2->Text(), "ok");
    // A timer callback does not pass through a control's event handlers, so it brings its own
    // Guard. The wait below turns the event loop so that the timer can fire.
    QTimer::singleShot(0, w, [] { Guard([] { throw Exception("falha no temporizador"); }); });
    QTest::qWait(20);
    // The focus is in Edit2 by now, so the failing exit of Edit1 does not run again and this click
    // adds just one message, the fifth.
    ClickOn(w->Button1);

    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(caught.messages,
              (std::vector<std::string>{"falha no clique", "ORA-00942: table or view does not exist",
                                        "falha na tecla", "falha no temporizador", "falha no clique"}));
    EXPECT_EQ(Caught::qtWarnings(), 0);
}

TEST_F(FormTest, APaintFailureReachesTheApplicationAndPaintingGoesOn)
{
    struct Faulty : Panel {
        using Panel::Panel;
        int paints = 0;
        void paintEvent(QPaintEvent* e) override
        {
            Panel::paintEvent(e);
            // Only the first paint throws, and after the base class has painted. The second
            // repaint must therefore run normally.
            if (++paints == 1) throw Exception("falha ao pintar");
        }
    };
    Caught caught;
    auto* panel = new Faulty(w, "Faulty");
    panel->setGeometry(150, 50, 50, 50);
    panel->show();
    panel->repaint();
    panel->repaint();
    // Showing the panel may bring paints of its own, so the count is a lower bound, while the
    // message must appear exactly once.
    EXPECT_GE(panel->paints, 2);
    EXPECT_EQ(caught.messages, std::vector<std::string>{"falha ao pintar"});
    EXPECT_EQ(Caught::qtWarnings(), 0);
}

TEST_F(FormTest, TheSilentAbortNeverReachesTheHandler)
{
    Caught caught;
    // The application object is shared by the tests in this process, so the count is compared with
    // its value on entry and not with zero.
    const int handled = Application::Instance().HandledCount();
    w->Button1->OnClick = [](QObject*) { Abort(); };
    Events(w->Edit1).OnExit = [](QObject*) { Abort(); };
    ClickOn(w->Button1);
    Type(Qt::Key_Tab);
    EXPECT_TRUE(w->Edit2->hasFocus());
    EXPECT_TRUE(caught.messages.empty());
    EXPECT_EQ(Application::Instance().HandledCount(), handled);
}

TEST_F(FormTest, ExceptionsInsideANestedModalLoopAreHandledThere)
{
    Caught caught;
    auto* dialog = CreateForm<Window>(w.data());
    dialog->Button1->OnClick = [](QObject*) { throw Exception("falha no diálogo"); };
    int afterwards = 0;
    // Posted before the nested loop starts; they run inside it, in order.
    QTimer::singleShot(0, dialog, [&] {
        // The handler throws inside the nested loop. The dialog must still be visible afterwards,
        // and SetModalResult is what ends the loop. The locals captured by reference stay alive
        // because ShowModal is blocking meanwhile.
        ClickOn(dialog->Button1);
        EXPECT_TRUE(dialog->isVisible());
        ++afterwards;
        dialog->SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk); // the real loop: no hook installed
    EXPECT_EQ(afterwards, 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(caught.messages, std::vector<std::string>{"falha no diálogo"});
    EXPECT_EQ(Caught::qtWarnings(), 0);
    dialog->Free();
}

TEST_F(FormTest, KeyPreviewSeesKeysFirstAndCanSwallowOrReplaceThem)
{
    w->KeyPreview = true;
    Log order;
    w->OnKeyDown = [&](QObject* sender, int& key, Qt::KeyboardModifiers) {
        EXPECT_EQ(sender, w.data());
        order.push_back("form down");
        // Setting the key to 0 swallows it: no key press follows, and the "x" never reaches the
        // edit.
        if (key == Qt::Key_X) key = 0;
    };
    w->OnKeyPress = [&](QObject*, QChar& c) {
        order.push_back("form press");
        if (c == 'a') c = 'b';
    };
    w->Edit1->OnKeyPress = [&](QObject* sender, QChar&) {
        EXPECT_EQ(sender, w->Edit1);
        order.push_back("edit press");
    };
    // The "x" gives one "form down" and stops. The "a" gives "form down", then "form press", which
    // turns it into "b", then "edit press", so the text ends as "b".
    TypeText("xa");
    EXPECT_EQ(w->Edit1->Text(), "b");
    EXPECT_EQ(order, (Log{"form down", "form down", "form press", "edit press"}));

    // The window's handlers stay assigned; with the preview off they are simply not called.
    w->KeyPreview = false;
    order.clear();
    TypeText("c");
    EXPECT_EQ(order, Log{"edit press"});
}

TEST_F(FormTest, PopupShortcutsActAnywhereAndTheControlsOwnMenuWins)
{
    auto* windowMenu = new PopupMenu(w, "PopupMenu1");
    int windowEsc = 0, windowF3 = 0, memoEsc = 0;
    windowMenu->AddItem("Sair1", "&Sair", Qt::Key_Escape)->OnClick = [&](QObject*) { ++windowEsc; };
    windowMenu->AddItem("Busca1", "Busca", Qt::Key_F3)->OnClick = [&](QObject*) { ++windowF3; };
    w->SetPopupMenu(windowMenu);
    auto* memoMenu = new PopupMenu(w->Memo1, "PopupMenu2");
    memoMenu->AddItem("Cancela1", "Cancela", Qt::Key_Escape)->OnClick = [&](QObject*) { ++memoEsc; };
    w->Memo1->Popup = memoMenu;

    // From Edit1 both keys reach the window's menu. From the memo, Escape goes to its own menu,
    // while F3, which that menu lacks, falls back to the window's. That makes windowF3 2, and the
    // disabled item leaves it there.
    Type(Qt::Key_Escape);
    Type(Qt::Key_F3);
    w->SetActiveControl(w->Memo1);
    Type(Qt::Key_Escape);
    Type(Qt::Key_F3);
    windowMenu->Item("Busca1")->setEnabled(false);
    Type(Qt::Key_F3);
    EXPECT_EQ(windowEsc, 1);
    EXPECT_EQ(memoEsc, 1);
    EXPECT_EQ(windowF3, 2);
}

TEST_F(FormTest, SelectNextFollowsTheTabOrderAndSkipsWhatCannotTakeTheFocus)
{
    w->Edit2->setEnabled(false);
    w->SelectNext(w->Edit1);
    EXPECT_TRUE(w->Memo1->hasFocus());
    EXPECT_EQ(w->log, (Log{"exit Edit1", "enter Memo1"}));
    w->SelectNext(w->Memo1); // the flat button never takes the focus: back to the first
    EXPECT_TRUE(w->Edit1->hasFocus());
    // Backwards from the first control wraps to the end, passing over the flat button to land on
    // the memo.
    w->SelectNext(w->Edit1, false);
    EXPECT_TRUE(w->Memo1->hasFocus());
}

TEST(FormLifecycle, CreateShowCloseQueryAndDestroyEvents)
{
    struct Probe : Form {
        Probe(Log& log)
        {
            // Assigned in this constructor, so the create event has to fire after Form's own
            // constructor has finished. The log is held by reference and must outlive the form,
            // which writes "destroy" to it.
            OnCreate = [&log](QObject*) { log.push_back("create"); };
            OnShow = [&log](QObject*) { log.push_back("show"); };
            OnCloseQuery = [&log, this](QObject*, bool& canClose) {
                log.push_back("closequery");
                canClose = allowClose;
            };
            OnDestroy = [&log](QObject*) { log.push_back("destroy"); };
        }
        bool allowClose = false;
    };
    Log log;
    QPointer<Probe> f = CreateForm<Probe>(log);
    ShowActive(f);
    f->Close(); // refused
    EXPECT_TRUE(f->isVisible());
    f->allowClose = true;
    // An accepted Close hides the form without destroying it, so it can be shown again below.
    // Release then destroys it without asking close-query, hence two "closequery" entries and not
    // three.
    f->Close();
    EXPECT_FALSE(f->isVisible());
    f->Show();
    f->Release();
    EXPECT_NE(f, nullptr); // not before the current event is over
    Application::Instance().ProcessMessages();
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(log, (Log{"create", "show", "closequery", "closequery", "show", "destroy"}));
}

TEST(FormLifecycle, BorderStylesChooseTheFrameAndWhetherTheSizeIsFixed)
{
    struct Case {
        Form::BorderStyle style;
        bool frameless, fixed;
    };
    for (const Case& c :
         {Case{Form::BorderStyle::None, true, true}, Case{Form::BorderStyle::Single, false, true},
          Case{Form::BorderStyle::Sizeable, false, false}}) {
        auto* f = CreateForm<Form>();
        // The size is set before the border, so the last check shows that changing the frame keeps
        // 300 by 120. A fixed size shows as equal minimum and maximum sizes.
        f->SetClientSize(300, 120);
        f->SetBorder(c.style, false, false);
        EXPECT_EQ(f->windowFlags().testFlag(Qt::FramelessWindowHint), c.frameless);
        EXPECT_EQ(f->minimumSize() == f->maximumSize(), c.fixed);
        EXPECT_EQ(f->size(), QSize(300, 120));
        f->Free();
    }
}

TEST(FormModal, ModalShowingGoesThroughTheSeamAndEndsWithTheModalResult)
{
    auto* f = CreateForm<Window>();
    {
        // The block ends the hook's life. Left installed, its empty queue would answer the second
        // ShowModal with mrOk at once and no loop would run.
        ModalScript modal;
        modal.Then([&](ModalRequest& r) {
            EXPECT_EQ(r.kind, ModalRequest::Kind::Form);
            EXPECT_EQ(r.Window, f);
            EXPECT_TRUE(f->isVisible());
            EXPECT_TRUE(f->Modal());
            EXPECT_THROW(f->ShowModal(), Exception); // already showing
            return static_cast<int>(mrYes);
        });
        EXPECT_EQ(f->ShowModal(), mrYes);
        EXPECT_FALSE(f->isVisible());
        EXPECT_FALSE(f->Modal());
    }
    // The real loop: Close ends it with mrCancel, unless close-query refuses.
    int asked = 0;
    // The first question makes asked 1 and is refused; the second makes it 2 and is accepted.
    // Setting the modal result asks too, which is why the total is 2.
    f->OnCloseQuery = [&](QObject*, bool& canClose) { canClose = ++asked > 1; };
    QTimer::singleShot(0, f, [f] {
        f->Close(); // refused by close-query: the window stays
        // Posted from within the first callback, so it runs on a later turn of the loop, which
        // shows that the refused Close did not end it.
        QTimer::singleShot(0, f, [f] {
            EXPECT_TRUE(f->isVisible());
            f->SetModalResult(mrOk); // accepted
        });
    });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_EQ(asked, 2);
    f->Free();
}

TEST(FormModal, MessageDlgAsksThroughTheSeam)
{
    ModalScript modal;
    modal.Then(mrNo);
    EXPECT_EQ(MessageDlg(std::string("Confirma?"), mtConfirmation, mbYesNo), mrNo);
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].text, "Confirma?");
    EXPECT_EQ(modal.seen[0].type, mtConfirmation);
    EXPECT_EQ(modal.seen[0].buttons, mbYesNo);
}

TEST(FormModal, TheStandardErrorBoxIsAMessageThroughTheSeam)
{
    ModalScript modal;
    // No OnException handler is set here, so the exception is shown as an error box, and the empty
    // queue answers it.
    Application::Instance().HandleException(std::make_exception_ptr(Exception("Falhou")));
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].text, "Falhou");
    EXPECT_EQ(modal.seen[0].type, mtError);
    EXPECT_EQ(modal.seen[0].buttons, mbOK);
}

// Qt's own words (the standard buttons, the print dialog) follow the language asked for; a language
// without Qt's file leaves Qt's English, quietly.
TEST(QtTranslation, QtsOwnButtonsSpeakTheLanguageLoaded)
{
    // Builds a new box on each call, so the text reflects the translation in force at that moment.
    auto cancelText = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    Application& app = Application::Instance();
    EXPECT_TRUE(app.LoadQtTranslation("pt_BR"));
    EXPECT_EQ(cancelText(), "Cancelar");
    // A failed load also drops the previous language: the button goes from "Cancelar" back to
    // "Cancel".
    EXPECT_FALSE(app.LoadQtTranslation("xx_NOWHERE"));
    EXPECT_EQ(cancelText(), "Cancel");
    // Loaded again so that the next call has a translation to remove; otherwise the final "Cancel"
    // would prove nothing.
    EXPECT_TRUE(app.LoadQtTranslation("pt_BR"));
    EXPECT_FALSE(app.LoadQtTranslation(""));
    EXPECT_EQ(cancelText(), "Cancel");
}
