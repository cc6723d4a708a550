// Pictures of the report window with its filters filled in and of the lookup dialog listing
// suppliers, over a generated sample database, for the documentation:
//   filters_screenshots OUTPUT_FOLDER
#include "tests/sampledb/SampleDbFixture.h"

#include "platform/core/DateTime.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "src/data/U_Datamodule_Library.h"
#include "src/host/Library.h"
#include "src/lookup/C_PesquisaGlobal.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace sup055;

namespace {

// Waits for the window to be exposed, then runs the event loop for another 50 ms so that pending
// paints are done before the widget is rendered to a pixmap. False means the window did not appear
// in time or the picture could not be saved.
bool Grab(QWidget* window, const QString& path)
{
    if (!QTest::qWaitForWindowExposed(window)) return false;
    QTest::qWait(50);
    return window->grab().save(path);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is constructed. A
    // platform the caller has already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: filters_screenshots OUTPUT_FOLDER\n");
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir dir;
    zorva::RegisterOracleEngine();
    zorva::sampledb::RegisterSampleRoutines();
    ::setenv("ZORVA_ROLE_PASSWORD", zorva::sampledb::test::TestRolePassword(), 1);
    const std::string path = zorva::sampledb::test::Generate(dir.filePath("sample.db").toStdString(), 20);

    bool ok = false;
    {
        zorva::Session hostSession("Default");
        zorva::Database host(&hostSession);
        host.SetDatabaseName("HOST");
        host.DriverName = "ORACLE";
        host.Params.SetValue("SERVER NAME", path);
        host.Params.SetValue("USER NAME", "zorva");
        host.Open();
        StartUp();
        // The module works on the host's connection, so the host is opened first and stays in
        // scope until Unload has run.
        DBSyncWork(host.Handle());
        DataModule_Library->SetEmpresa(2);

        auto* w = zorva::CreateForm<TF_Relatorio_Conferencia_Nota_Entrada>();
        w->Show();
        w->Edit1->SetValue(4);
        // Setting a value from code does not move the focus, so the exit handler is called by
        // hand, as leaving the field would.
        w->Edit1Exit(w->Edit1);
        w->Edit3->SetValue(1);
        w->Edit3Exit(w->Edit3);
        w->DateEdit1->SetDate(zorva::DateTime::Encode(2024, 1, 1));
        w->DateEdit2->SetDate(zorva::DateTime::Encode(2024, 12, 31));
        ok = Grab(w, out.filePath("TF_Relatorio_Conferencia_Nota_Entrada.png"));

        // The supplier lookup, as F3 in the supplier field opens it, with a word searched.
        bool looked = false;
        {
            // In place before the click below, because that click opens the modal lookup. Each
            // modal request is answered with cancel, so nothing waits for a user; if the lookup is
            // not the window shown, looked stays false and the program returns 1.
            zorva::ScopedModalHook hook([&](zorva::ModalRequest& r) {
                if (r.Window == F_PesquisaGlobal) {
                    F_PesquisaGlobal->Word_Search->SetText(QStringLiteral("ltda"));
                    F_PesquisaGlobal->B_Pesquisa->Click();
                    looked = Grab(F_PesquisaGlobal, out.filePath("TF_PesquisaGlobal.png"));
                }
                return static_cast<int>(zorva::mrCancel);
            });
            w->b_fornecedor->Click();
        }
        ok = ok && looked;
        w->Free();
        Unload();
    }
    if (!ok) std::fprintf(stderr, "could not write the pictures\n");
    return ok ? 0 : 1;
}
