// The error window and the inconsistency review, reached as the user reaches them: an error escapes a
// handler of a window, the application's exception handling hands it to what DBSync installed, and
// the sample database's routines translate it or record and clear the inconsistencies.
#include "SpineFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/report/Report.h"
#include "platform/report/ReportProgressForm.h"
#include "platform/sqlite/OracleEngine.h"
#include "platform/sqlite/StoredRoutines.h"
#include "platform/ui/Application.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"
#include "src/data/U_Datamodule_Library.h"
#include "src/forms/U_Erro.h"
#include "src/forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "src/host/Exports.h"
#include "src/host/Library.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace sup055;
using zorva::DateTime;
using zorva::ModalRequest;
using zorva::Value;

namespace {

// What one error showed: the windows and message boxes asked for, in order.
struct Shown {
    // Each entry carries a prefix that tells the kind: "window: F_Erro" is a form by its object
    // name, "message: ..." is a message box by its text. Comparing the whole vector therefore
    // checks kind, order and number at once.
    std::vector<std::string> requests;
    std::string memo;      // the error window's message, as shown
    std::string technical; // its sMensagemTecnica at that moment
};

// Fixture that leaves the library started and connected to the host's database before a test
// begins, with two translated messages and company 3 as the session's company. Tests then raise an
// error through Raise, or call Translate directly when they need to see the exception that leaves
// it.
class ErrorWindow : public test::HostFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the statements below run on the host connection it
        // provides.
        HostFixture::SetUp();
        StartUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can
        // dereference F_Erro without checking it again.
        ASSERT_NE(F_Erro, nullptr);
        AddMessage("ORA-00942", "Tabela ou visão inexistente.");
        // The stored text separates its lines with a bare line feed. The tests expect a carriage
        // return and line feed in the window, so this row also exercises that conversion.
        AddMessage("ORA-20001", "Primeira linha da mensagem.\nSegunda linha da mensagem.");
        HostExec(
            "INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (3, 'Comércio São João')");
        // The inconsistencies the tests add belong to company 3 as well, and the review shows this
        // company's name in its heading.
        HostExec("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(3); END;");
        // Comes last, so the company and the messages are already in place when the library
        // receives the connection.
        DBSync(nullptr, host.Handle(), nullptr);
    }

    void TearDown() override
    {
        // The routine registry is global and outlives the test. The tests' replacements hold
        // references to their local counters, so they must be gone before a later call can reach
        // them.
        zorva::sampledb::RegisterSampleRoutines(); // routines a test replaced
        Unload();
        HostFixture::TearDown();
    }

    void AddMessage(const char* code, const char* text)
    {
        // Code and text are bound as parameters, so accents, quotes and line breaks reach the
        // table without escaping.
        HostExec("INSERT INTO ZORVA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES (:c, :m)",
                 {{"c", Value(code)}, {"m", Value(text)}});
    }

    // An inconsistency the failed posting collected on the session (what grava_inconsistencia writes).
    void AddPending(int company, DateTime date, int key, const char* kind, const char* document,
                    const std::string& description)
    {
        // This goes through the package and not into the table, so RecordedRows stays at 0 until
        // the error handler has the pending entries recorded.
        HostExec("BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ADICIONA_INCONSISTENCIA(:e, :d, :c, :k, :doc, "
                 ":t); END;",
                 {{"e", Value(company)},
                  {"d", Value(date)},
                  {"c", Value(key)},
                  {"k", Value(kind)},
                  {"doc", Value(document)},
                  {"t", Value(description)}});
    }

    std::int64_t RecordedRows()
    {
        // Counts only what has reached the table. Entries still pending on the session are not
        // included, which lets a test tell "collected" from "recorded".
        return HostValue("SELECT COUNT(*) FROM ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO").AsInteger();
    }

    // Runs `fail` as a window handler runs (inside the guard), answering what it shows with `answer`.
    Shown Raise(
        const std::function<void()>& fail,
        const std::function<void(ModalRequest&)>& answer = [](ModalRequest&) {})
    {
        Shown shown;
        // While the hook is in scope it receives each modal request in place of the normal
        // display. Requests made from inside an answer arrive here too, so nested windows are
        // listed after the one that opened them.
        zorva::ScopedModalHook hook([&](ModalRequest& r) {
            if (r.kind == ModalRequest::Kind::Message)
                shown.requests.push_back("message: " + r.Text.toStdString());
            else
                shown.requests.push_back("window: " + r.Window->objectName().toStdString());
            // The texts are read here, while the window is up, because the next error replaces
            // them. For any other window both strings stay empty. F_Erro is tested first since it
            // is null after LibExit.
            if (F_Erro && r.Window == F_Erro) {
                EXPECT_TRUE(F_Erro->isVisible());
                shown.memo = F_Erro->MemoText().toStdString();
                shown.technical = F_Erro->sMensagemTecnica;
            }
            // Runs after the request has been listed and the texts copied, so an answer that
            // clicks a button or throws cannot change what was noted for this window.
            answer(r);
            // Answering without RunDefault means no modal loop starts, so the test does not wait
            // for a user.
            return int(zorva::mrOk);
        });
        // The guard catches what `fail` throws and passes it to the application's handler, so
        // Raise returns normally even though the action failed.
        zorva::Guard(fail);
        return shown;
    }

    static void FailingQuery()
    {
        zorva::Query q;
        q.SetDatabaseName("Data_Base");
        // The table does not exist, so Open raises a real engine error beginning with ORA-00942,
        // the first code SetUp gave a translation.
        q.SQL().Add("select * from zorva.tabela_que_nao_existe");
        q.Open();
    }

    // Replaces a routine of the inconsistency package for one test (TearDown registers the sample's again).
    static void ReplaceRoutine(const char* name, std::function<void()> body)
    {
        // Registering under an existing name replaces the earlier routine. The body is captured by
        // value because the registry keeps it after this function returns; whatever the body
        // itself refers to must last until TearDown.
        zorva::GlobalRoutines().Register({std::string("ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.") + name, 0, 0,
                                          false, [body](zorva::RoutineContext&, const std::vector<Value>&) {
                                              body();
                                              return Value();
                                          }});
    }
};

// Reads the text of a PDF with the external pdftotext tool. "-layout" keeps the pieces of a table
// row on one line, and the final "-" sends the text to standard output.
QString PdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // waitForFinished is also false when the tool could not be started. The marker text then
    // appears in the failing assertion, where an empty string would look like an empty page.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(ErrorWindow, StartUpCreatesItHiddenAndDBSyncMakesItTheApplicationsHandler)
{
    EXPECT_FALSE(F_Erro->isVisible());
    EXPECT_TRUE(F_Erro->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(F_Erro->size(), QSize(479, 208));
    EXPECT_EQ(F_Erro->Memo1->geometry(), QRect(159, 71, 305, 90));
    EXPECT_EQ(F_Erro->SpeedButton1->Caption(), "&OK");
    EXPECT_FALSE(F_Erro->Image1->pixmap().isNull());
    EXPECT_EQ(F_Erro->Image2->pixmap().size(), QSize(48, 49));
    // The message is the only control that takes the focus.
    for (QWidget* w : F_Erro->findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(F_Erro)) {
            // A text control can hold inner widgets that accept the focus themselves, so
            // descendants of the message count as the message.
            EXPECT_TRUE(w == F_Erro->Memo1 || F_Erro->Memo1->isAncestorOf(w))
                << w->objectName().toStdString();
        }
    }
    EXPECT_TRUE(static_cast<bool>(zorva::Application::Instance().OnException));
}

TEST_F(ErrorWindow, ADatabaseErrorShowsItsServerTranslationAndKeepsTheRawText)
{
    const Shown shown = Raise(FailingQuery);
    ASSERT_EQ(shown.requests, (std::vector<std::string>{"window: F_Erro"}));
    EXPECT_EQ(shown.memo, "Tabela ou visão inexistente.");
    // rfind with position 0 can match only at the very start, so this is a "begins with" test. The
    // rest of the engine's wording is left open.
    EXPECT_EQ(shown.technical.rfind("ORA-00942", 0), 0u) << shown.technical;
    EXPECT_FALSE(F_Erro->isVisible()); // hidden again between errors

    // A text the routine turns into null shows the window with an empty message.
    const Shown empty = Raise([] { throw zorva::Exception(""); });
    // An empty error is still an error: the window appears, and both texts are replaced by empty
    // ones, so nothing of the ORA-00942 error above remains.
    ASSERT_EQ(empty.requests, (std::vector<std::string>{"window: F_Erro"}));
    EXPECT_EQ(empty.memo, "");
    EXPECT_EQ(empty.technical, "");
}

TEST_F(ErrorWindow, TwoErrorsInARowReplaceBothTextsAndTheClipboardCarriesTheSecondPair)
{
    // The result is not needed. This error only fills both texts, so that leftovers would show up
    // after the second one.
    Raise(FailingQuery);
    const Shown second =
        Raise([] { throw zorva::EDatabaseError("ORA-20001: regra violada\nlinha 2 do servidor", 20001); });
    // Only the translated message gets its line ends converted; the technical text keeps the
    // server's bare line feed.
    EXPECT_EQ(second.memo, "Primeira linha da mensagem.\r\nSegunda linha da mensagem.");
    EXPECT_EQ(second.technical, "ORA-20001: regra violada\nlinha 2 do servidor");

    // "Copiar informações técnicas" from the message's context menu.
    QGuiApplication::clipboard()->clear();
    // The clipboard is emptied first, so the text found afterwards can only come from this menu
    // item.
    F_Erro->Copiarinformaestcnicas1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "****** Mensagem Exibida ******\r\n"
              "Primeira linha da mensagem.\r\n"
              "Segunda linha da mensagem.\r\n"
              "\r\n"
              "****** Mensagem Técnica ******\r\n"
              "ORA-20001: regra violada\nlinha 2 do servidor\r\n");
}

TEST_F(ErrorWindow, OkAndEnterCloseTheWindowWithResultOk)
{
    // Pass 0 clicks OK and pass 1 presses Enter in the message.
    for (int how = 0; how < 2; ++how) {
        int result = -1;
        {
            // RunDefault blocks in the window's own modal loop. The zero-delay timer must
            // therefore be queued beforehand; it fires once that loop runs and closes the window
            // from inside.
            zorva::ScopedModalHook hook([&](ModalRequest& r) {
                // Let the window run for real: a click on OK, or Enter in the message, ends it.
                QTimer::singleShot(0, [&, how] {
                    if (how == 0)
                        F_Erro->SpeedButton1->click();
                    else
                        QTest::keyClick(F_Erro->Memo1, Qt::Key_Return);
                });
                return r.RunDefault();
            });
            zorva::Guard(FailingQuery);
        }
        // The result stays readable on the window after it closes, since F_Erro is hidden and not
        // destroyed. The starting value -1 stands until it is read here.
        result = F_Erro->ModalResult();
        EXPECT_EQ(result, zorva::mrOk) << how;
        EXPECT_FALSE(F_Erro->isVisible());
    }
}

TEST_F(ErrorWindow, TheMarkerInCapitalsTakesTheInconsistencyRoadAndLowerCaseDoesNot)
{
    // One entry is pending before both errors. If the lower-case text took the inconsistency road,
    // this entry would be recorded and the count below would not tell the two roads apart by
    // chance.
    AddPending(3, DateTime::Encode(2024, 3, 4), 1201, "NF ENTRADA", "000123", "Conta contábil não informada");
    const Shown lower = Raise([] { throw zorva::EDatabaseError("ORA-20100: ctb_online falhou", 20100); });
    EXPECT_EQ(lower.requests, (std::vector<std::string>{"window: F_Erro"}));
    EXPECT_EQ(RecordedRows(), 0); // nothing recorded

    int zeroed = 0;
    // The replacement only counts its calls and clears nothing. The table found empty at the end
    // is therefore not the work of this routine.
    ReplaceRoutine("ZERA_INCONSISTENCIA", [&] { ++zeroed; });
    // Taken before the review window is created, as the base for checking that the application
    // owns no extra object afterwards.
    const int shared = zorva::Application::Instance().OwnedCount();
    const Shown upper = Raise([] { throw zorva::EDatabaseError("ORA-20100: CTB_ONLINE falhou", 20100); },
                              [&](ModalRequest& r) {
                                  auto* review =
                                      qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(r.Window);
                                  // ASSERT_NE returns from this lambda only, not from the test;
                                  // the assertions after Raise still run.
                                  ASSERT_NE(review, nullptr);
                                  EXPECT_EQ(review, F_ProcessarContabilizacaoInconsistencia);
                                  EXPECT_EQ(review->cxGrid1->RowCount(), 1);
                                  EXPECT_EQ(zeroed, 0); // cleared only after the review
                              });
    EXPECT_EQ(upper.requests, (std::vector<std::string>{"window: F_ProcessarContabilizacaoInconsistencia"}));
    // The error window keeps the technical text of the lower-case error, because this road does
    // not go through it.
    EXPECT_NE(F_Erro->sMensagemTecnica, "ORA-20100: CTB_ONLINE falhou"); // the text itself is not shown
    EXPECT_EQ(zeroed, 1);
    EXPECT_EQ(RecordedRows(), 0); // the clean-up empties the table
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
    // Pending events are processed before counting, so that a deletion put off to the event loop
    // has taken place.
    zorva::Application::Instance().ProcessMessages();
    EXPECT_EQ(zorva::Application::Instance().OwnedCount(), shared); // the review window is gone
}

TEST_F(ErrorWindow, AnEmptyListShowsNoWindowAndStillClearsUp)
{
    // Nothing was added as pending here, so recording yields no rows and there is nothing to
    // review, yet the routine must still be called once.
    int zeroed = 0;
    ReplaceRoutine("ZERA_INCONSISTENCIA", [&] { ++zeroed; });
    const Shown shown = Raise([] { throw zorva::Exception("ORA-20100: CTB_ONLINE"); });
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_EQ(zeroed, 1);
}

TEST_F(ErrorWindow, AFailingRecordingStatementEndsTheHandlerWithNoReviewAndNoCleanUp)
{
    // A row from an earlier posting serves as a witness: a clean-up would remove it, so a count
    // that stays at 1 proves none ran.
    HostExec("INSERT INTO ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DESCRICAO_ERRO) VALUES "
             "(3, 'anterior')");
    int zeroed = 0;
    ReplaceRoutine("ZERA_INCONSISTENCIA", [&] { ++zeroed; });
    ReplaceRoutine("GRAVA_INCONSISTENCIA",
                   [] { throw zorva::EDatabaseError("ORA-01031: insufficient privileges", 1031); });

    const Shown shown = Raise([] { throw zorva::Exception("ORA-20100: CTB_ONLINE"); });
    // The failure raised inside the handler is not turned into a window or a message box by the
    // guard either.
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_EQ(zeroed, 0);
    EXPECT_EQ(RecordedRows(), 1);
    // The new error is what leaves the handler.
    zorva::ScopedModalHook none([](ModalRequest&) -> int {
        ADD_FAILURE() << "nothing is shown";
        return zorva::mrOk;
    });
    // Translate is called directly because the guard would absorb the exception. The inner catch
    // checks that it is the recording error and not the original ORA-20100, then rethrows it so
    // that EXPECT_THROW can check its type.
    EXPECT_THROW(
        try {
            F_Erro->Translate(nullptr, zorva::Exception("ORA-20100: CTB_ONLINE"));
        } catch (const zorva::Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("ORA-01031", 0), 0u) << e.what();
            throw;
        },
        zorva::Exception);
}

TEST_F(ErrorWindow, AFailureInsideTheReviewStillClearsUpAndThenLeavesTheHandler)
{
    AddPending(3, DateTime::Encode(2024, 3, 4), 1201, "NF ENTRADA", "000123", "Conta contábil não informada");
    int zeroed = 0;
    ReplaceRoutine("ZERA_INCONSISTENCIA", [&] { ++zeroed; });
    // Throwing from the hook makes the failure happen at the moment the review is to be displayed,
    // after the entries were recorded and the window was created.
    zorva::ScopedModalHook failing(
        [](ModalRequest&) -> int { throw zorva::Exception("a janela não pôde ser exibida"); });
    EXPECT_THROW(F_Erro->Translate(nullptr, zorva::Exception("ORA-20100: CTB_ONLINE")), zorva::Exception);
    // The clean-up has run in full despite the exception: the routine was called once, the table
    // is empty and the global pointer to the review is null again.
    EXPECT_EQ(zeroed, 1);
    EXPECT_EQ(RecordedRows(), 0);
    EXPECT_EQ(F_ProcessarContabilizacaoInconsistencia, nullptr);
}

// Found by the reliability probe: a failing translation dropped the user's error (no window at all).
TEST_F(ErrorWindow, AFailingTranslationStillShowsTheErrorWithTheFailureBeneathIt)
{
    // Expects the raw error first, then a blank line, the fixed notice and the translation's own
    // failure. The user thus sees ORA-00942 above, for example, ORA-04063.
    const auto check = [&](const char* how, const std::string& failure) {
        SCOPED_TRACE(how);
        const Shown shown = Raise(FailingQuery);
        ASSERT_EQ(shown.requests, (std::vector<std::string>{"window: F_Erro"}));
        EXPECT_EQ(shown.technical.rfind("ORA-00942", 0), 0u) << shown.technical;
        EXPECT_EQ(shown.memo, shown.technical + "\r\n\r\n" + kTraducaoFalhou + failure);
        EXPECT_FALSE(F_Erro->isVisible());
    };
    // The routine fails.
    zorva::GlobalRoutines().Register({"ZORVA.PKG_ERRO.MENSAGEM_ERRO", 1, 1, true,
                                      [](zorva::RoutineContext&, const std::vector<Value>&) -> Value {
                                          throw zorva::EDatabaseError("ORA-04063: package body has errors",
                                                                      4063);
                                      }});
    check("routine fails", "ORA-04063: package body has errors");
    // The routine's body is gone.
    zorva::GlobalRoutines().Register({"ZORVA.PKG_ERRO.MENSAGEM_ERRO", 1, 1, true, nullptr});
    // The name is still registered but has no body, so the failure comes from the engine's call
    // and not from the routine.
    check("routine missing", "ORA-06508: PL/SQL: could not find program unit being called");
}

TEST_F(ErrorWindow, TheReviewListsCountsAndPrintsTheInconsistencies)
{
    // The period in the review's heading follows this fixed day, 5 March 2024, and not the dates
    // of the entries, which are 1 and 4 March.
    zorva::SetOracleClock([] { return DateTime::Encode(2024, 3, 5, 16, 45, 0); });
    const std::string longText =
        "Conta contábil de estoque não cadastrada para o material 000451 no almoxarifado central; "
        "verifique o cadastro do plano de contas e a natureza da operação antes de contabilizar novamente.";
    // Added out of order on purpose of the sort check: keys 1201, 1188, 1202 must come out as 1188
    // (1 March), then 1202 and 1201 (both 4 March, DEVOLUCAO before NF ENTRADA).
    AddPending(3, DateTime::Encode(2024, 3, 4), 1201, "NF ENTRADA", "000123", longText);
    AddPending(3, DateTime::Encode(2024, 3, 1), 1188, "NF ENTRADA", "000119", "Centro de custo inativo");
    AddPending(3, DateTime::Encode(2024, 3, 4), 1202, "DEVOLUCAO", "000007", "Histórico padrão ausente");
    const QString pdf = dir.filePath("inconsistencias.pdf");

    const Shown shown =
        Raise([] { throw zorva::EDatabaseError("ORA-20100: CTB_ONLINE", 20100); },
              [&](ModalRequest& r) {
                  // The click on the print button at the end of this lambda brings the later
                  // requests back into it, so the print windows are sorted out before the review
                  // is assumed.
                  if (auto* dialog = qobject_cast<QPrintDialog*>(r.Window)) {
                      // The print dialog over the review: "print to file", as the user chooses it.
                      dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                      dialog->printer()->setOutputFileName(pdf);
                      return;
                  }
                  // The print's progress window: answered, the job runs without it.
                  if (qobject_cast<zorva::ReportProgressForm*>(r.Window)) return;
                  auto* review = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(r.Window);
                  ASSERT_NE(review, nullptr);
                  EXPECT_EQ(review->Caption(), "Inconsistências Contábeis");
                  // Only the ASCII letters are raised to capitals; accented ones stay as stored,
                  // so "Comércio" becomes "COMéRCIO".
                  EXPECT_EQ(review->sEmpresaContabil, "COMéRCIO SãO JOãO");
                  EXPECT_EQ(review->sPeriodoContabil, "05/03/2024 a 05/03/2024");
                  // Ordered by date, then kind; the description cut to 250 characters in the grid.
                  zorva::DBGrid* grid = review->cxGrid1;
                  ASSERT_EQ(grid->RowCount(), 3);
                  EXPECT_EQ(grid->CellText(0, 1), "01/03/2024");
                  EXPECT_EQ(grid->CellText(1, 3), "DEVOLUCAO");
                  EXPECT_EQ(grid->CellText(2, 2), "1201");
                  const QStringList titles{"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
                  QStringList shownTitles;
                  // The grid may hold fields it does not display, so hidden columns are skipped
                  // before the titles are compared.
                  for (int c = 0; c < grid->FieldCount(); ++c)
                      if (grid->ColumnVisible(c)) shownTitles << grid->ColumnTitle(c);
                  EXPECT_EQ(shownTitles, titles);
                  EXPECT_EQ(grid->columnWidth(0), 76);
                  EXPECT_EQ(grid->columnWidth(4), 146);
                  EXPECT_EQ(grid->horizontalHeader()->defaultAlignment(), Qt::AlignCenter);
                  EXPECT_EQ(grid->FooterText(0), "Total:3");

                  // Printing runs within this click. The print dialog and the progress window pass
                  // through the same hook before the review's own answer returns, which gives the
                  // order checked below.
                  review->B_Imprime->click();
              });
    // The review, the print dialog over it, then the progress window of the print.
    ASSERT_EQ(shown.requests.size(), 3u);
    EXPECT_EQ(shown.requests[2], "window: F_Progresso");

    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = PdfText(pdf);
    // The pieces stand in reading order: heading, column titles, the rows as sorted, then the
    // footer.
    const QStringList expected{"Relação Inconsistências Contabilização",
                               "Empresa:",
                               "COMéRCIO SãO JOãO",
                               "Período:",
                               "05/03/2024 a 05/03/2024",
                               "Empresa",
                               "Data",
                               "Chave",
                               "Espécie",
                               "Documento",
                               "Descrição",
                               "01/03/2024",
                               "1188",
                               "Centro de custo inativo",
                               "04/03/2024",
                               "1202",
                               "DEVOLUCAO",
                               "Histórico padrão ausente",
                               "1201",
                               "Conta contábil de estoque",
                               "contabilizar novamente.",
                               "Zorva - Sistemas Corporativos - RB",
                               "Emissão:",
                               "Pag.:"};
    qsizetype at = 0;
    for (const QString& piece : expected) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << piece.toStdString() << " after offset " << at << " in:\n"
                            << text.toStdString();
        // The next search starts behind this match, so a piece in the wrong place is not found. It
        // also keeps the label "Empresa:" from serving as the column title "Empresa" too.
        at = found + piece.size();
    }
    // The long description runs over more than one line.
    const QStringList lines = text.split('\n');
    int descriptionLines = 0;
    for (const QString& line : lines)
        if (line.contains("Conta contábil de estoque") || line.contains("contabilizar novamente"))
            ++descriptionLines;
    // The two phrases are the beginning and the end of the description. On a single printed line
    // they would count once, so 2 shows that the text wrapped and lost neither end.
    EXPECT_EQ(descriptionLines, 2) << text.toStdString();
}

TEST_F(ErrorWindow, LibExitRemovesTheHandlerBeforeFreeingTheWindow)
{
    // A QPointer turns null when its object is destroyed, which a plain copy of the pointer could
    // not show.
    QPointer<TF_Erro> window = F_Erro;
    LibExit();
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(static_cast<bool>(zorva::Application::Instance().OnException));
    // An error of a window left open now goes to the platform's standard error box.
    const Shown shown = Raise([] { throw zorva::Exception("ORA-00942: table or view does not exist"); });
    // The text arrives untranslated although ORA-00942 has a stored message, because the handler
    // that asks for the translation is gone.
    EXPECT_EQ(shown.requests, (std::vector<std::string>{"message: ORA-00942: table or view does not exist"}));
}

TEST_F(ErrorWindow, TheHostAsksTheSameRoutineOnItsOwnConnection)
{
    // The query is tied to the host's session and database, so the translation does not depend on
    // the connection the library was given.
    zorva::Query q(&hostSession);
    q.SetDatabaseName("HOST");
    EXPECT_EQ(MensagemErroServidor(q, "ORA-00942: table or view does not exist"),
              "Tabela ou visão inexistente.");
    EXPECT_EQ(MensagemErroServidor(q, ""), ""); // null from the routine
}
