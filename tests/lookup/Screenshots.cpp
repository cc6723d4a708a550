// Pictures of the two lookups with search operators and of the multi-select lookup listing
// suppliers, over a generated sample database, for the documentation:
//   lookup_screenshots OUTPUT_FOLDER
#include "tests/sampledb/SampleDbFixture.h"

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"
#include "src/host/Library.h"
#include "src/lookup/C_PesquisaGlobal2.h"
#include "src/lookup/C_PesquisaGlobal5.h"
#include "src/lookup/C_PesquisaGlobal5Report.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace sup055;

namespace {

// False means the window was not exposed within Qt's default wait or the image could not be
// written; the caller then leaves it out of its count.
bool Grab(QWidget* window, const QString& path)
{
    if (!QTest::qWaitForWindowExposed(window)) return false;
    QTest::qWait(50);
    return window->grab().save(path);
}

// Serves the first two lookups only: the multi-select one needs a SEL column, so it gets a text of
// its own below.
constexpr const char* kFornecedores =
    "select codigo_fornecedor, razao_social, cidade from zorva_mat.fornecedor";

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform when constructed; a platform the
    // caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lookup_screenshots OUTPUT_FOLDER\n");
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Declared outside the block below, so the folder is deleted only after the session and
    // database using its file are gone.
    QTemporaryDir dir;
    zorva::RegisterOracleEngine();
    zorva::sampledb::RegisterSampleRoutines();
    ::setenv("ZORVA_ROLE_PASSWORD", zorva::sampledb::test::TestRolePassword(), 1);
    const std::string path = zorva::sampledb::test::Generate(dir.filePath("sample.db").toStdString(), 20);

    int written = 0;
    {
        zorva::Session hostSession("Default");
        zorva::Database host(&hostSession);
        host.SetDatabaseName("HOST");
        host.DriverName = "ORACLE";
        host.Params.SetValue("SERVER NAME", path);
        host.Params.SetValue("USER NAME", "zorva");
        host.Open();
        StartUp();
        DBSyncWork(host.Handle());

        // Each dialog searched as a user would, then pictured and cancelled.
        zorva::ScopedModalHook hook([&](zorva::ModalRequest& r) {
            if (r.Window == F_PesquisaGlobal2) {
                F_PesquisaGlobal2->Word_Search->SetText(QStringLiteral("ltda"));
                F_PesquisaGlobal2->B_Pesquisa->Click();
                if (Grab(F_PesquisaGlobal2, out.filePath("TF_PesquisaGlobal2.png"))) ++written;
            } else if (r.Window == F_PesquisaGlobal5) {
                F_PesquisaGlobal5->Word_Search->SetText(QStringLiteral("a"));
                if (Grab(F_PesquisaGlobal5, out.filePath("TF_PesquisaGlobal5.png"))) ++written;
            } else if (r.Window == F_PesquisaGlobal5Report) {
                TF_PesquisaGlobal5Report* d = F_PesquisaGlobal5Report;
                // Must come before the ticks: the click searches again, and a search reopens the
                // query and drops its marks.
                d->chkInativos->click(); // active and inactive suppliers both listed
                d->cxGrid1->SetChecked(1, 0, true);
                d->cxGrid1->SetChecked(3, 0, true);
                d->cxGrid1->SetChecked(4, 0, true);
                // Bookmarks count from 0, so the third row becomes the current one and is drawn
                // white on dark blue, between the ticked rows 1 and 3.
                d->Query.GotoBookmark(2);
                if (Grab(d, out.filePath("TF_PesquisaGlobal5Report.png"))) ++written;
            }
            return static_cast<int>(zorva::mrCancel);
        });
        F_PesquisaGlobal2->Open(kFornecedores, 1, 2, 1, pgWordSearch);
        F_PesquisaGlobal5->Open(kFornecedores, 1, 2, 3, pgWordSearch, "RAZAO_SOCIAL");
        TParametrosPesquisa& p = F_PesquisaGlobal5Report->parametrosPesquisa;
        // Every third code is made inactive to get some red rows: code 6 gives mod 0 and so ativo
        // 0, code 7 gives mod 1 and so ativo 1.
        p.Sql = "select 0 sel, codigo_fornecedor, razao_social, cidade, "
                "decode(mod(codigo_fornecedor, 3), 0, 0, 1) ativo from zorva_mat.fornecedor "
                "order by codigo_fornecedor";
        p.utilizaMultiplasSelecao = true;
        // Fields are counted without SEL: 1 is codigo_fornecedor, 2 is razao_social.
        p.ResultField = zorva::Value(1);
        p.DefaultField = zorva::Value(2);
        p.DefaultOperator = zorva::Value(3);
        p.nomeCampoAtivo = "ATIVO";
        F_PesquisaGlobal5Report->Open();
        // Runs while the host database, whose handle the module was given, still exists.
        Unload();
    }
    // A dialog that never opened counts as missing too, since only a saved picture raises the
    // counter.
    if (written != 3) std::fprintf(stderr, "could not write the pictures (%d of 3)\n", written);
    return written == 3 ? 0 : 1;
}
