// Pictures of the error window and of the inconsistency review, for the documentation:
// errors_screenshots OUTPUT_FOLDER. Runs on an empty sample database of its own (in a temporary
// folder), through the module's start-up and DBSync, as a host would.
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/report/Report.h"
#include "platform/report/ReportProgressForm.h"
#include "platform/sqlite/OracleEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "sampledb/SampleDatabase.h"
#include "sampledb/SampleRoutines.h"
#include "src/forms/U_Erro.h"
#include "src/forms/U_ProcessarContabilizacaoInconsistencia.h"
#include "src/host/Exports.h"
#include "src/host/Library.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <initializer_list>

using namespace sup055;
using zorva::Value;

namespace {

// Runs one statement that returns no rows on the host's own connection. Values are bound by
// parameter name, written without the colon, so accents and quotes in the texts need no escaping.
// Errors are not caught here; they end up in main's catch.
void Exec(zorva::Session& session, const std::string& sql,
          std::initializer_list<std::pair<const char*, Value>> values = {})
{
    zorva::Query q(&session);
    q.SetDatabaseName("HOST");
    q.SQL().SetText(sql);
    for (const auto& [name, value] : values)
        q.ParamByName(name).SetValue(value);
    q.ExecSQL();
}

bool Save(QWidget* window, const QString& path)
{
    // A window that is not exposed in time gives false and no file; the short wait after it lets
    // pending paint events finish before the grab.
    if (!QTest::qWaitForWindowExposed(window)) return false;
    QTest::qWait(50);
    return window->grab().save(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: errors_screenshots OUTPUT_FOLDER\n");
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    // Gathers the outcome of the whole run: an unusable temporary folder, a picture not saved or
    // an exception turns it false, and the exit code follows it.
    bool ok = dir.isValid();
    try {
        zorva::RegisterOracleEngine();
        zorva::sampledb::RegisterSampleRoutines();
        zorva::sampledb::SampleOptions options;
        options.OutFile = dir.filePath("sample.db").toStdString();
        // With no generated rows, the windows show just what is inserted below.
        options.Empty = true;
        options.RolePassword = "SCREENSHOTS1";
        zorva::sampledb::CreateSampleDatabase(options);

        zorva::Session session("Default");
        zorva::Database host(&session);
        host.SetDatabaseName("HOST");
        host.DriverName = "ORACLE";
        // The server name is the path of the sample file just created, so the file must exist
        // before Open.
        host.Params.SetValue("SERVER NAME", options.OutFile);
        host.Params.SetValue("USER NAME", "ana");
        host.Open();
        Exec(session, "INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Comércio São "
                      "João Ltda')");
        // Company 1 has to be inserted first; the inconsistencies below are added for the same
        // number.
        Exec(session, "BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(1); END;");
        // ORA-00942 is Oracle's code for a table or view that does not exist, the error the first
        // guarded query below provokes, so that error has a text of its own here.
        Exec(
            session, "INSERT INTO ZORVA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-00942', :m)",
            {{"m",
              Value("Tabela ou visão inexistente, ou sem permissão de acesso.\nVerifique com o administrador "
                    "do sistema se o seu usuário tem acesso a esta consulta.")}});
        // Only the day of the month is kept; the loop below completes it with a fixed year and
        // month. The key is bound to :c and the kind to :k.
        struct Row {
            int day, key;
            const char *kind, *document, *text;
        };
        const Row rows[] = {
            {4, 1201, "NF ENTRADA", "000123",
             "Conta contábil de estoque não cadastrada para o material 000451 no almoxarifado central."},
            {4, 1202, "NF ENTRADA", "000124", "Centro de custo 3.02.001 inativo na data do lançamento."},
            {5, 1210, "DEVOLUCAO", "000007", "Histórico padrão do lançamento de devolução não informado."},
            {5, 1214, "NF ENTRADA", "000131", "Natureza da operação 1.102 sem conta de ICMS a recuperar."},
        };
        for (const Row& r : rows)
            Exec(session,
                 "BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ADICIONA_INCONSISTENCIA(1, :d, :c, :k, :doc, "
                 ":t); END;",
                 {{"d", Value(zorva::DateTime::Encode(2024, 3, r.day))},
                  {"c", Value(r.key)},
                  {"k", Value(r.kind)},
                  {"doc", Value(r.document)},
                  {"t", Value(r.text)}});

        StartUp();
        DBSync(nullptr, host.Handle(), nullptr);
        // Each window is pictured while it is shown modally, then closed.
        zorva::ScopedModalHook hook([&](zorva::ModalRequest& r) {
            // Reached when the review's print button is clicked further down, which happens only
            // if ERRORS_SCREENSHOTS_PDF is set, so the file name read here comes from a variable
            // that exists.
            if (auto* dialog = qobject_cast<QPrintDialog*>(r.Window)) {
                // The printed list, as a PDF ("print to file").
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(qEnvironmentVariable("ERRORS_SCREENSHOTS_PDF"));
                return int(QDialog::Accepted);
            }
            // Plain messages are answered with OK and leave no picture.
            if (r.kind != zorva::ModalRequest::Kind::Form) return int(zorva::mrOk);
            // The print's progress window: answered, the job runs without it.
            if (qobject_cast<zorva::ReportProgressForm*>(r.Window)) return int(zorva::mrOk);
            // Any form other than F_Erro gets the review's file name, so the progress window has
            // to be answered before this point or it would overwrite that picture.
            const QString name = r.Window == F_Erro
                                     ? QStringLiteral("TF_Erro.png")
                                     : QStringLiteral("TF_ProcessarContabilizacaoInconsistencia.png");
            // Save stands first in the condition so that it still runs after an earlier failure;
            // with ok in front, one lost picture would skip the rest.
            ok = Save(r.Window, out.filePath(name)) && ok;
            // Printing starts after the review has been pictured. The click enters this same hook
            // again for the print dialog and the progress window, while the outer call is still
            // waiting to close the review.
            if (auto* review = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(r.Window);
                review && qEnvironmentVariableIsSet("ERRORS_SCREENSHOTS_PDF")) {
                // The printed list too, as a PDF, when asked for.
                review->B_Imprime->click();
            }
            return int(zorva::mrOk);
        });
        // The failing query runs inside Guard, as a module call would, so its exception is handled
        // there and does not reach the catch below.
        zorva::Guard([] {
            zorva::Query q;
            q.SetDatabaseName("Data_Base");
            q.SQL().Add("select * from zorva.tabela_que_nao_existe");
            q.Open();
        });
        // Thrown directly, with the code both in the text and as a number, so no stored routine
        // has to raise it.
        zorva::Guard([] { throw zorva::EDatabaseError("ORA-20100: CTB_ONLINE", 20100); });
        LibExit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "errors_screenshots: %s\n", e.what());
        ok = false;
    }
    // Outside the try, so the module is unloaded after a failed run as well.
    Unload();
    if (!ok) std::fprintf(stderr, "could not write the pictures\n");
    return ok ? 0 : 1;
}
