/*
 * Checks the window behaviour that the module's forms inherit: the tool bar, what Enter and Esc
 * do, and how a report button guards its handler. Two small descendants, one of the single form
 * and one of the print form, carry the same set of controls and write each event to a log, and the
 * tests compare that log with the expected order. Input goes through simulated keys and clicks, so
 * a window has to be active before a test types into it. The fixture opens a query of two rows and
 * three columns for the grid and frees at teardown the windows that still exist.
 */
#include "tests/db/DbFixture.h"
#include "tests/ui/UiTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/DBGrid.h"
#include "src/forms/C_Form5.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/C_Print_Form.h"

#include <QPointer>
#include <QPrintDialog>

using namespace sup055;
using namespace zorva;
using namespace zorva::test;

namespace {

using Log = std::vector<std::string>;

// The controls the Enter rule distinguishes, added to either base window.
struct Fields {
    Edit* Edit1;
    Edit* Edit2;
    Memo* Memo1;
    DBGrid* DBGrid1;

    // The form becomes the parent of the controls, so this struct only points to them and frees
    // nothing. Creation order is Edit1, Edit2, Memo1, DBGrid1, the order in which the Enter test
    // expects the focus to move.
    Fields(Form* form, Query* query, Log& log)
    {
        Edit1 = new Edit(form, "Edit1");
        Edit1->setGeometry(10, 50, 80, 22);
        Edit2 = new Edit(form, "Edit2");
        Edit2->setGeometry(100, 50, 80, 22);
        Memo1 = new Memo(form, "Memo1");
        Memo1->setGeometry(10, 80, 170, 60);
        DBGrid1 = new DBGrid(form, "DBGrid1");
        DBGrid1->setGeometry(190, 50, 260, 140);
        DBGrid1->SetDataSet(query);
        // The handler keeps a reference to the log, so the log has to live as long as the window;
        // both windows below hold it as a member.
        Edit1->OnExit = [&log](QObject*) { log.push_back("Edit1Exit"); };
    }
};

class Inconsistencias : public TF_Single_Form5 {
public:
    Inconsistencias(Query* query) : f(this, query, log)
    {
        SetName("F_Inconsistencias");
        SetClientSize(460, 200);
    }
    void FormShow(QObject* Sender) override
    {
        TF_Single_Form5::FormShow(Sender);
        log.push_back("FormShow");
    }
    void B_SairClick(QObject* Sender) override
    {
        // Logged before the base handler closes the window, so the entry shows that the
        // descendant's override was the one called.
        log.push_back("B_SairClick");
        TF_Single_Form5::B_SairClick(Sender);
    }
    Log log;
    Fields f;
};

class Relatorio : public TF_Print_Form {
public:
    Relatorio(Query* query) : f(this, query, log)
    {
        SetName("F_Relatorio_Teste");
        // As the report window does: one handler for both report buttons, told apart by the sender.
        B_Imprime->OnClick = [this](QObject* s) { B_VisualizaClick(s); };
    }
    void FormShow(QObject* Sender) override
    {
        TF_Print_Form::FormShow(Sender);
        log.push_back("FormShow");
    }
    void B_VisualizaClick(QObject* Sender) override
    {
        // The base goes first: leaving the edited field is logged ahead of the run entry, and if
        // the base call throws, neither the entry nor Body is reached.
        TF_Print_Form::B_VisualizaClick(Sender);
        log.push_back("run " + Sender->objectName().toStdString());
        if (Body) Body(Sender);
    }
    std::function<void(QObject*)> Body;
    Log log;
    Fields f;
};

class BaseFormsTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        Exec("create table t(a integer, b text, c text)");
        Exec("insert into t values (1, 'um', 'x')");
        Exec("insert into t values (2, 'dois', 'y')");
        query.SetDatabaseName("Data_Base");
        query.SQL().Add("select a, b, c from t order by a");
        query.Open();
    }
    // Creates a window over the open query, registers it for teardown and waits until it is
    // active, since simulated keys go to the active window.
    template <class T> T* Open()
    {
        auto* form = CreateForm<T>(&query);
        forms.emplace_back(form);
        form->Show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        return form;
    }
    void TearDown() override
    {
        // A QPointer turns null when its widget is destroyed, so a window that is already gone is
        // not freed twice.
        for (auto& form : forms)
            if (form) static_cast<Form*>(form.data())->Free();
    }
    Query query{&session};
    std::vector<QPointer<QWidget>> forms;
};

} // namespace

TEST(BaseForms, TheToolBarStripAndTheNamedComponents)
{
    auto* g = CreateForm<TF_Global_Form5>();
    g->Show();
    EXPECT_EQ(g->Caption(), "<Inserir um Título>");
    EXPECT_EQ(g->size(), QSize(398, 210));
    EXPECT_EQ(g->findChild<Panel*>("Panel_ToolBar")->geometry(), QRect(0, 0, 398, 37));
    EXPECT_EQ(g->Panel_TopToolBar->geometry(), QRect(0, 0, 398, 5));
    EXPECT_EQ(g->ToolBar1->geometry(), QRect(0, 5, 398, 30));
    // The bevel lies on the panel's bottom edge: 34 + 3 = 37, the panel's height. The tool bar
    // covers rows 5 to 34, so the two share row 34.
    EXPECT_EQ(g->Bevel_Panel->geometry(), QRect(0, 34, 398, 3));
    EXPECT_EQ(g->Bevel_Panel->GetShape(), Bevel::Shape::BottomLine);
    EXPECT_EQ(g->Panel_Separator_1->size(), QSize(1, 26));
    g->Free();

    auto* s = CreateForm<TF_Single_Form5>();
    EXPECT_TRUE(s->KeyPreview);
    EXPECT_EQ(s->B_Sair->Caption(), "&Sair");
    EXPECT_EQ(s->B_Sair->Hint(), "Fechar a tela");
    EXPECT_EQ(s->B_Sair->size(), QSize(65, 26));
    EXPECT_EQ(s->GetPopupMenu()->Item("Sair1")->ShortCut(), QKeySequence(Qt::Key_Escape));
    s->Free();

    auto* p = CreateForm<TF_Print_Form>();
    EXPECT_EQ(p->Caption(), "Relatorio");
    EXPECT_EQ(p->size(), QSize(467, 199));
    Log captions;
    for (auto* b : {p->B_Visualiza, p->B_Imprime, p->B_Sair})
        captions.push_back((b->Caption() + "|" + b->Hint()).toStdString());
    EXPECT_EQ(captions, (Log{"&Visualiza|Exibe o relatório no vídeo", "&Imprime|Imprime o relatório",
                             "&Sair|Fecha a tela"}));
    EXPECT_EQ(p->ToolButton7->width(), 8);
    EXPECT_EQ(p->Visualiza1->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(p->Imprime1->ShortCut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_TRUE(p->PrintDialog1->PageRangeEnabled);
    p->Free();
}

TEST_F(BaseFormsTest, EnterMovesOnExceptInAGridAndInASingleFormsMemo)
{
    for (bool single : {true, false}) {
        SCOPED_TRACE(single ? "TF_Single_Form5" : "TF_Print_Form");
        Form* form = single ? static_cast<Form*>(Open<Inconsistencias>()) : Open<Relatorio>();
        Fields& f = single ? static_cast<Inconsistencias*>(form)->f : static_cast<Relatorio*>(form)->f;

        // An ordinary field: the focus moves on, the field never sees the key.
        int returns = 0;
        // Counts the Enter presses that reach the edit itself; the count must stay 0 because the
        // form takes the key first.
        QObject::connect(f.Edit1, &QLineEdit::returnPressed, [&] { ++returns; });
        form->SetActiveControl(f.Edit1);
        Type(Qt::Key_Return);
        EXPECT_TRUE(f.Edit2->hasFocus());
        EXPECT_EQ(returns, 0);

        // A memo: a new line in the single window; the next control in the report window.
        form->SetActiveControl(f.Memo1);
        TypeText("a");
        Type(Qt::Key_Return);
        if (single) {
            EXPECT_TRUE(f.Memo1->hasFocus());
            EXPECT_EQ(f.Memo1->Text(), "a\n");
        } else {
            EXPECT_TRUE(f.DBGrid1->hasFocus());
            EXPECT_EQ(f.Memo1->Text(), "a");
        }

        // A grid: next column, wrapping after the last; the row stays.
        form->SetActiveControl(f.DBGrid1);
        // Starts on row 2, the last one, so that a move to another row would show up in RecNo
        // below.
        query.Last();
        f.DBGrid1->SetSelectedIndex(1);
        // Main and keypad Enter are both tried. With columns a, b and c the index goes from 1 to
        // 2, then wraps to 0.
        Type(Qt::Key_Return);
        EXPECT_EQ(f.DBGrid1->SelectedIndex(), 2);
        Type(Qt::Key_Enter);
        EXPECT_EQ(f.DBGrid1->SelectedIndex(), 0);
        EXPECT_TRUE(f.DBGrid1->hasFocus());
        EXPECT_EQ(query.RecNo(), 2);
        form->Close();
    }
}

TEST_F(BaseFormsTest, EscClosesASingleFormThroughSair1AndTheDescendantsHandler)
{
    auto* w = Open<Inconsistencias>();
    EXPECT_EQ(w->log, (Log{"FormShow"}));
    w->SetActiveControl(w->f.Edit2);
    // Cleared after the focus has moved, so that neither the showing nor the move itself counts in
    // the comparison below.
    w->log.clear();
    Type(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->log, (Log{"B_SairClick"}));

    // Modal: the exit button ends the showing.
    ModalScript modal;
    // The scripted answer runs in place of a user while the window is modal. It clicks the exit
    // button and passes on the result the window then holds, which ShowModal returns.
    modal.Then([&](ModalRequest&) {
        ClickOn(w->B_Sair);
        return w->ModalResult();
    });
    EXPECT_EQ(w->ShowModal(), mrCancel);
}

TEST_F(BaseFormsTest, AReportButtonLeavesTheEditedFieldBeforeItsHandlerRuns)
{
    auto* w = Open<Relatorio>();
    EXPECT_EQ(w->log, (Log{"FormShow"}));
    w->SetActiveControl(w->f.Edit1);
    ClickOn(w->B_Visualiza);
    ClickOn(w->B_Imprime);
    // Edit1Exit appears once for two clicks: the first click has already taken the focus off the
    // field, so the second has nothing to leave.
    EXPECT_EQ(w->log, (Log{"FormShow", "Edit1Exit", "run B_Visualiza", "run B_Imprime"}));
    EXPECT_EQ(w->ActiveControl(), nullptr);

    // The menu's shortcuts act through the same guard.
    w->SetActiveControl(w->f.Edit1);
    w->log.clear();
    Type(Qt::Key_L, Qt::ControlModifier);
    Type(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(w->log, (Log{"Edit1Exit", "run B_Visualiza", "run B_Imprime"}));
}

TEST_F(BaseFormsTest, ASecondClickWhileAReportRunsIsSilentlyRefused)
{
    auto* w = Open<Relatorio>();
    Caught caught;
    ModalScript modal;
    int runs = 0;
    w->Body = [&](QObject*) {
        // Counts a nested run but ends it at once, so a broken guard gives a wrong count instead
        // of endless recursion. The same line ends the second, legitimate run at the bottom of the
        // test.
        if (++runs > 1) return;
        // The action lets the application process the user's clicks meanwhile.
        ClickOn(w->B_Visualiza);
        ClickOn(w->B_Imprime);
        Type(Qt::Key_P, Qt::ControlModifier);
    };
    ClickOn(w->B_Visualiza);
    EXPECT_EQ(runs, 1);
    // Refused means without a trace: neither an error message nor a dialog.
    EXPECT_TRUE(caught.messages.empty());
    EXPECT_TRUE(modal.seen.empty());
    ClickOn(w->B_Imprime); // ready again
    EXPECT_EQ(runs, 2);
}

TEST_F(BaseFormsTest, AFailingReportHandlerLeavesTheWindowReady)
{
    auto* w = Open<Relatorio>();
    Caught caught;
    ModalScript modal;
    int runs = 0;
    // Three outcomes in turn: run 1 fails with a database error, run 2 shows a message and aborts,
    // run 3 succeeds. Reaching 3 proves that neither kind of failure leaves the buttons blocked.
    w->Body = [&](QObject*) {
        ++runs;
        if (runs == 1) throw EDatabaseError("ORA-00904: \"X\": invalid identifier");
        if (runs == 2) {
            MessageDlg(QString("Período inicial e/ou final inválido"), mtError, mbOK);
            Abort();
        }
    };
    for (int i = 0; i < 3; ++i)
        ClickOn(w->B_Visualiza);
    EXPECT_EQ(runs, 3);
    // The abort of run 2 adds no entry here; its only visible sign is the dialog checked below.
    EXPECT_EQ(caught.messages, Log{"ORA-00904: \"X\": invalid identifier"});
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].text, "Período inicial e/ou final inválido");
    EXPECT_EQ(Caught::qtWarnings(), 0);
}

TEST_F(BaseFormsTest, ShowingEnablesTheReportButtonsAndEscCloses)
{
    // Created by hand instead of through Open, because the buttons have to be disabled between
    // creation and showing.
    auto* w = CreateForm<Relatorio>(&query);
    forms.emplace_back(w);
    w->B_Visualiza->setEnabled(false);
    w->B_Imprime->setEnabled(false);
    ShowActive(w);
    EXPECT_TRUE(w->B_Visualiza->isEnabled());
    EXPECT_TRUE(w->B_Imprime->isEnabled());
    w->SetActiveControl(w->f.Memo1);
    Type(Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(BaseFormsTest, ConfigureShowsThePrintDialogThroughTheSeam)
{
    auto* w = Open<Relatorio>();
    ModalScript modal;
    bool pageRange = false;
    modal.Then([&](ModalRequest& r) {
        auto* dialog = qobject_cast<QPrintDialog*>(r.Window);
        EXPECT_NE(dialog, nullptr);
        // The expectation above does not stop the script on a null dialog, hence the check before
        // the option is read.
        pageRange = dialog && dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        return static_cast<int>(QDialog::Rejected);
    });
    w->B_ConfiguraClick(w);
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_EQ(modal.seen[0].kind, ModalRequest::Kind::Dialog);
    EXPECT_TRUE(pageRange);
    EXPECT_TRUE(w->isVisible());
}
