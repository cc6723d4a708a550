// The library's spine driven through its exports, as the host drives it, with the server and local
// clocks injected.
#include "SpineFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Modal.h"
#include "src/data/U_Datamodule_Library.h"
#include "src/data/U_ZORVA.h"
#include "src/host/Exports.h"
#include "src/host/Library.h"
#include "src/lookup/C_PesquisaGlobal.h"
#include "src/lookup/C_PesquisaGlobal5Report.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

using namespace sup055;
using zorva::DateTime;

namespace {

// Puts the library on top of the host's open connection. StartUp() creates the data module; a test
// then either calls DBSync() with host.Handle(), so that the library works on the host's
// connection, or sets SERVER NAME and lets the first query log in by itself. Both clocks can be
// replaced, and TearDown() undoes everything in reverse.
class Spine : public test::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        StartUp();
        ASSERT_NE(DataModule_Library, nullptr);
    }

    void TearDown() override
    {
        // The library goes first because its data module may still hold the host's connection.
        // Some tests have already called LibExit() or Unload(), so this must also work as a
        // repeated call.
        Unload();
        // Tests install lambdas that capture their locals by reference, so the real clock has to
        // be back before the next test.
        LocalClock() = [] { return DateTime::Now(); };
        HostFixture::TearDown();
    }

    // Reads the global on each call. After LibExit() that pointer is null, so this must not be
    // used from then on.
    zorva::Database& Database1() { return DataModule_Library->Database1; }
};

// Checks the state before any hand-off: the connection is still closed, while the default company
// and language 1 are already set.
TEST_F(Spine, StartUpCreatesTheDataModuleWithoutTouchingTheDatabase)
{
    EXPECT_FALSE(Database1().Connected());
    EXPECT_EQ(Database1().DatabaseName(), "Data_Base");
    EXPECT_EQ(Database1().Params.Values("DEFAULT COMPANY"), "1");
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 1);
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.LanguageName(), "Portuguese");
}

TEST_F(Spine, LanguageComesFromTheHandedOverParameters)
{
    // Numbers beyond 32 bits select 1, not what their low bits say (4294967298 would be 2). Found by
    // the review of the foundation of 15/12/2026: 4294967298 selected Spanish.
    const std::pair<const char*, int> cases[] = {{"2", 2},     {"3", 3},          {"abc", 1},
                                                 {nullptr, 1}, {"4294967298", 1}, {"-8589934589", 1}};
    // The last case is -2^33 + 3, so its low 32 bits alone would select language 3. Text that is
    // no number falls back to 1 as well.
    for (const auto& [value, expected] : cases) {
        // The nullptr case adds no row. Because each DBSync() deletes the rows it read, nothing
        // from the case before is left and the parameter is really absent.
        if (value) AddSessionRow("*BDE*LANGUAGE", value, 1);
        DBSync(nullptr, host.Handle(), nullptr);
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), expected)
            << (value ? value : "none");
    }
    DataModule_Library->siLangDispatcher_Main.SetActiveLanguage(3);
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.LanguageName(), "English");
}

TEST_F(Spine, SessionHandOffReadsStripsAndDeletesOnlyBdeRows)
{
    // Inserted with order 2 ahead of the row with order 1, so that the expected text below proves
    // the sorting by N_VALUE.
    AddSessionRow("*BDE*USER NAME", "ana", 2);
    AddSessionRow("*BDE*LANGUAGE", "2", 1);
    // This row and the next must survive: one has the prefix in the middle of the name, the other
    // in lower case. The match is therefore on the start of the name and sensitive to case.
    AddSessionRow("X*BDE*MIDDLE", "kept", 0);
    AddSessionRow("*bde*LOWER", "kept", 3);
    DBSync(nullptr, host.Handle(), nullptr);

    // The prefix is gone from the names, and LANGUAGE comes first through its order number.
    EXPECT_EQ(Database1().Params.Text(), "LANGUAGE=2\r\nUSER NAME=ana\r\n");
    EXPECT_EQ(Database1().Handle(), host.Handle());
    EXPECT_EQ(HostValue("SELECT COUNT(*) FROM ZORVA.ZORVA_SESSION").AsInteger(), 2);
    // In byte order an upper-case *BDE* name would sort before *bde*LOWER, so this minimum also
    // shows that no handed-over row remained.
    EXPECT_EQ(HostValue("SELECT MIN(NAME) FROM ZORVA.ZORVA_SESSION").AsString(), "*bde*LOWER");

    // A second hand-off without rows empties the list and selects language 1; queries still run
    // on the host's connection.
    DBSync(nullptr, host.Handle(), nullptr);
    EXPECT_EQ(Database1().Params.Count(), 0);
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 1);
    // The user name comes from a query on the adopted connection; the parameter list is empty at
    // this point.
    EXPECT_EQ(UsuarioAtual(), "ANA");
    EXPECT_EQ(Database1().Handle(), host.Handle());
}

TEST_F(Spine, AdoptionRunsNoAfterConnectStep)
{
    // The host's session has company 4 and the parameter says 7. If the steps after a connect ran
    // on an adopted connection, the company would become 7 and a role would be active.
    HostExec("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;", {{"empresa", zorva::Value(4.0)}});
    AddSessionRow("*BDE*DEFAULT COMPANY", "7", 1);
    DBSync(nullptr, host.Handle(), nullptr);
    EXPECT_EQ(EmpresaAtual().AsInteger(), 4); // the host's company, not the parameter's
    auto* connection = dynamic_cast<zorva::OracleConnection*>(host.Handle());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->ActiveRole(), "");
}

TEST_F(Spine, OwnLoginRunsTheThreeAfterConnectSteps)
{
    const std::pair<const char*, int> cases[] = {{"7", 7}, {"abc", 1}, {nullptr, 1}};
    for (const auto& [value, expected] : cases) {
        // The steps run at login, so the connection is closed to make EmpresaAtual() below log in
        // again with the parameters of this case.
        Database1().Close();
        Database1().Params.SetValue("SERVER NAME", path);
        // StartUp() sets DEFAULT COMPANY to 1 and earlier cases leave their own value, so the
        // entry is removed to make the nullptr case a missing parameter. A negative index means
        // there is no entry.
        const int at = Database1().Params.IndexOfName("DEFAULT COMPANY");
        if (at >= 0) Database1().Params.Delete(at);
        if (value) Database1().Params.SetValue("DEFAULT COMPANY", value);
        EXPECT_EQ(EmpresaAtual().AsInteger(), expected) << (value ? value : "missing");
        auto* connection = dynamic_cast<zorva::OracleConnection*>(Database1().Handle());
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->ActiveRole(), "ZORVA_USER");
    }
}

TEST_F(Spine, AWrongRolePasswordStopsTheLoginSteps)
{
    ::setenv("ZORVA_ROLE_PASSWORD", "WRONGPASSWORD", 1);
    Database1().Params.SetValue("SERVER NAME", path);
    // The login itself succeeds and the role step then throws, which is why the connection is
    // still open on the next line.
    EXPECT_THROW(EmpresaAtual(), zorva::EDatabaseError);
    EXPECT_TRUE(Database1().Connected()); // stays logged in
    ::setenv("ZORVA_ROLE_PASSWORD", test::kRolePassword, 1);
}

TEST_F(Spine, TheOwnLoginReadsTheRolePasswordAsSampleDbDoes)
{
    // Blanks around the value, as an editor may leave them, are no part of the password.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(QDir(config.path()).mkpath("zorva"));
    QFile conf(config.filePath("zorva/zorva.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // A comment line comes first, then blanks on both sides of the name and the value, with a tab
    // and a carriage return at the end.
    conf.write(QByteArray("  # the role\n  role_password = ") + test::kRolePassword + " \t\r\n");
    conf.close();
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    ::unsetenv("ZORVA_ROLE_PASSWORD");
    Database1().Params.SetValue("SERVER NAME", path);
    // With the variable unset, the password has to come from the file. A wrong one would throw
    // here, as the test above shows.
    EXPECT_NO_THROW(EmpresaAtual());
    auto* connection = dynamic_cast<zorva::OracleConnection*>(Database1().Handle());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->ActiveRole(), "ZORVA_USER");
    ::setenv("XDG_CONFIG_HOME", savedConfig.constData(), 1);
    ::setenv("ZORVA_ROLE_PASSWORD", test::kRolePassword, 1);
}

// One position of the local clock against the server's. A positive difference means that the local
// clock is ahead; opens tells whether the report window is expected instead of the warning.
struct ClockCase {
    const char* name;
    double localMinusServer; // days
    bool opens;
};

TEST_F(Spine, ModalReportChecksTheServerClock)
{
    // Times are counted in days, so a minute is 1/1440 and 179 minutes are 2h59. Three hours are
    // 0.125, which a double holds exactly, so the two boundary cases test that the limit itself is
    // still accepted.
    const double minute = 1.0 / 1440;
    const ClockCase cases[] = {
        {"2h59 ahead", 179 * minute, true},    {"3h01 ahead", 181 * minute, false},
        {"3h01 behind", -181 * minute, false}, {"exactly 3h ahead", 0.125, true},
        {"exactly 3h behind", -0.125, true},   {"same", 0, true},
    };
    DBSync(nullptr, host.Handle(), nullptr);
    const DateTime server = DateTime::Encode(2024, 6, 10, 12, 0, 0);
    zorva::SetOracleClock([&] { return server; });
    for (const auto& c : cases) {
        // The server's clock is the reference here; the local clock moves.
        LocalClock() = [&] { return DateTime(server.Days() + c.localMinusServer); };
        std::vector<std::string> shown;
        QPointer<QWidget> window;
        // Stands in for the user: records each modal request and answers it at once. RunDefault is
        // not called, so no modal loop starts that would wait for input.
        zorva::ScopedModalHook hook([&](zorva::ModalRequest& r) {
            if (r.kind == zorva::ModalRequest::Kind::Message) {
                shown.push_back("message: " + r.Text.toStdString());
                EXPECT_EQ(r.Type, zorva::mtWarning);
                EXPECT_EQ(r.Buttons, zorva::mbOK);
                return int(zorva::mrOk);
            }
            shown.push_back("window: " + r.Window->objectName().toStdString());
            // A QPointer turns null when its widget is destroyed, which lets the check after the
            // call see that the window is gone.
            window = r.Window;
            EXPECT_TRUE(r.Window->isVisible());
            return int(zorva::mrCancel);
        });
        // The second argument selects the mode: 1 shows the report modally after the clock check,
        // 0 opens it modeless without one.
        ex_relatorio_conferencia_nota_entrada(nullptr, 1);
        // Exactly one request per call: a refused report shows its message and no window, an
        // accepted one its window and no message.
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0], c.opens ? "window: F_Relatorio_Conferencia_Nota_Entrada"
                                    : "message: Data/hora do servidor é muito diferente do computador local.")
            << c.name;
        EXPECT_TRUE(window.isNull()) << c.name; // freed before the call returns
        EXPECT_EQ(F_Relatorio_Conferencia_Nota_Entrada, nullptr) << c.name;
    }
}

TEST_F(Spine, ModelessReportsSkipTheCheckAndLiveUntilUnload)
{
    DBSync(nullptr, host.Handle(), nullptr);
    // The clocks are four years apart, far beyond the limit that the modal mode accepts, so
    // opening at all proves that the check is skipped.
    zorva::SetOracleClock([] { return DateTime::Encode(2020, 1, 1); });
    LocalClock() = [] { return DateTime::Encode(2024, 1, 1); };
    zorva::ScopedModalHook hook([](zorva::ModalRequest&) -> int {
        ADD_FAILURE() << "nothing modal in modeless mode";
        return zorva::mrOk;
    });
    ex_relatorio_conferencia_nota_entrada(nullptr, 0);
    // The global refers to the latest window only. The first one is kept in its own pointer
    // because the next call replaces the reference.
    QPointer<QWidget> first = F_Relatorio_Conferencia_Nota_Entrada;
    ex_relatorio_conferencia_nota_entrada(nullptr, 0);
    QPointer<QWidget> second = F_Relatorio_Conferencia_Nota_Entrada;
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    // After LibExit() the data module is gone and a new report is refused with an exception, but
    // windows already open stay until Unload().
    LibExit(); // leaves report windows alone
    EXPECT_EQ(DataModule_Library, nullptr);
    EXPECT_TRUE(first && second);
    EXPECT_THROW(ex_relatorio_conferencia_nota_entrada(nullptr, 0), zorva::Exception);

    Unload();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

// Watches the report window's create and destroy events, with the modal requests in between.
class ReportLifecycle : public Spine {
protected:
    void SetUp() override
    {
        Spine::SetUp();
        auto isReport = [](zorva::Form& f) { return f.Name() == "F_Relatorio_Conferencia_Nota_Entrada"; };
        // The hooks see every form, the shared windows too, so events are filtered by the report
        // window's name.
        zorva::FormLifecycle().Created = [this, isReport](zorva::Form& f) {
            if (isReport(f)) events.push_back("create");
        };
        zorva::FormLifecycle().Destroyed = [this, isReport](zorva::Form& f) {
            if (isReport(f)) events.push_back("destroy");
        };
    }
    void TearDown() override
    {
        // The hooks capture this fixture, so they are removed first. Windows that
        // Spine::TearDown() still destroys are then no longer recorded.
        zorva::FormLifecycle() = {};
        Spine::TearDown();
    }
    std::vector<std::string> events;
};

TEST_F(ReportLifecycle, EveryExportPathRunsCreateAndDestroy)
{
    DBSync(nullptr, host.Handle(), nullptr);
    const DateTime server = DateTime::Encode(2024, 6, 10, 12, 0, 0);
    zorva::SetOracleClock([&] { return server; });
    zorva::ScopedModalHook hook([&](zorva::ModalRequest& r) {
        events.push_back(r.kind == zorva::ModalRequest::Kind::Message ? "message" : "shown");
        return r.kind == zorva::ModalRequest::Kind::Message ? int(zorva::mrOk) : int(zorva::mrCancel);
    });
    // The baseline is taken after the hand-off, so the later comparison counts only what the
    // report calls leave behind.
    const int shared = zorva::Application::Instance().OwnedCount();

    // A full day ahead is over the limit. The window is created before the clock is checked, so
    // even a refused call has to run its destroy event.
    LocalClock() = [&] { return DateTime(server.Days() + 1); }; // refused: never shown
    ex_relatorio_conferencia_nota_entrada(nullptr, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"create", "message", "destroy"}));

    events.clear();
    LocalClock() = [&] { return server; };
    ex_relatorio_conferencia_nota_entrada(nullptr, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"create", "shown", "destroy"}));

    events.clear();
    ex_relatorio_conferencia_nota_entrada(nullptr, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"create"}));
    // A modeless window the user closes goes through its destroy event and takes the reference.
    QPointer<QWidget> modeless = F_Relatorio_Conferencia_Nota_Entrada;
    ASSERT_TRUE(modeless);
    F_Relatorio_Conferencia_Nota_Entrada->Release();
    // Pending messages are processed before the checks, so that a release that was put off has
    // taken effect.
    zorva::Application::Instance().ProcessMessages();
    EXPECT_TRUE(modeless.isNull());
    EXPECT_EQ(F_Relatorio_Conferencia_Nota_Entrada, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"create", "destroy"}));

    // Freed windows leave no entry in the application object's list, however many calls ran.
    for (int i = 0; i < 5; ++i)
        ex_relatorio_conferencia_nota_entrada(nullptr, 1);
    EXPECT_EQ(zorva::Application::Instance().OwnedCount(), shared);

    events.clear();
    ex_relatorio_conferencia_nota_entrada(nullptr, 0);
    LibExit();
    Unload(); // the library's unload destroys the modeless window through its destroy event
    EXPECT_EQ(events, (std::vector<std::string>{"create", "destroy"}));
}

// The window already exists when the server's clock is asked, so an exception at that point must
// free it, clear the global and take it off the application's list.
TEST_F(Spine, AFailingServerClockLeavesNoWindowBehind)
{
    DBSync(nullptr, host.Handle(), nullptr);
    zorva::SetOracleClock(
        []() -> DateTime { throw zorva::EDatabaseError("ORA-03113: end-of-file on communication channel"); });
    const int shared = zorva::Application::Instance().OwnedCount(); // the shared windows
    EXPECT_THROW(ex_relatorio_conferencia_nota_entrada(nullptr, 1), zorva::Exception);
    EXPECT_EQ(F_Relatorio_Conferencia_Nota_Entrada, nullptr);
    EXPECT_EQ(zorva::Application::Instance().OwnedCount(), shared);
}

TEST_F(Spine, TheSharedWindowsAreCreatedAndFreedInTheirOrder)
{
    // Without this, the second StartUp() below would meet the module that the fixture has already
    // created.
    Unload(); // the fixture's start-up, unwatched
    std::vector<std::string> created, freed;
    zorva::FormLifecycle().Created = [&](zorva::Form& f) { created.push_back(f.Name()); };
    zorva::FormLifecycle().Destroyed = [&](zorva::Form& f) {
        // Each reference is cleared before its window goes.
        if (f.Name() == "F_PesquisaGlobal5Report") {
            EXPECT_EQ(F_PesquisaGlobal5Report, nullptr);
        }
        freed.push_back(f.Name());
    };
    StartUp();
    DBSync(nullptr, host.Handle(), nullptr);
    LibExit();
    // The hooks refer to the local vectors and must be gone before this test returns.
    zorva::FormLifecycle() = {};
    const std::vector<std::string> order{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                         "F_PesquisaGlobal5Report", "F_Erro"};
    EXPECT_EQ(created, order);
    // Freed in the same order as created, not in reverse.
    EXPECT_EQ(freed, order);
}

TEST_F(Spine, LibExitClearsTheReferencesAndEndsTheModule)
{
    DBSync(nullptr, host.Handle(), nullptr);
    ASSERT_NE(F_PesquisaGlobal, nullptr);
    LibExit();
    EXPECT_EQ(F_PesquisaGlobal, nullptr);
    EXPECT_EQ(DataModule_Library, nullptr);
    EXPECT_THROW(DBSync(nullptr, host.Handle(), nullptr), zorva::Exception);
    // Ending the module twice is an error, while the Unload() in TearDown() is still allowed
    // afterwards.
    EXPECT_THROW(LibExit(), zorva::Exception);
    // The host's connection is still open and usable.
    EXPECT_TRUE(host.Handle()->IsOpen());
    EXPECT_EQ(HostValue("SELECT COUNT(*) FROM ZORVA.ZORVA_SESSION").AsInteger(), 0);
}

} // namespace

namespace {

// Needs no database: it builds data modules directly, with the program folder pointed at a
// temporary directory. Each module reads the translation file while it is constructed, so a test
// writes the file first and then creates a new module to see the effect.
class Translations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TDataModule_Library::ProgramFolder() = [this] { return dir.path().toStdString(); };
        // Errors in the file are caught during construction and reach this handler, where they are
        // collected instead of shown.
        zorva::Application::Instance().ShowException = [this](const zorva::Exception& e) {
            errors.push_back(e.Message());
        };
    }
    void TearDown() override
    {
        // The replacement captures this fixture, so the real program folder is put back before the
        // fixture is destroyed.
        TDataModule_Library::ProgramFolder() = [] {
            return QCoreApplication::applicationDirPath().toStdString();
        };
        zorva::Application::Shutdown();
    }
    void Write(const char* text)
    {
        // Opening with WriteOnly truncates, so each call replaces the whole file. The local QFile
        // closes it on return, before a module reads it.
        QFile f(dir.filePath("traducaodevexpress.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir;
    std::vector<std::string> errors;
};

TEST_F(Translations, FileBesideTheProgramSelectsTheSecondLanguage)
{
    {
        // No file exists yet: the localizer stays inactive and returns the default text passed in,
        // without reporting an error.
        TDataModule_Library none;
        EXPECT_FALSE(none.cxLocalizer.Active);
        EXPECT_EQ(none.cxLocalizer.Translate("sdxGridNoDataInfo", "<No data>"), "<No data>");
    }
    // The wanted language is the second section, index 1, which is Português here and not the
    // English one.
    Write("; component texts\n[English]\nsdxGridNoDataInfo=<No data>\n[Português]\nsdxGridNoDataInfo=<Sem "
          "dados>\n");
    {
        TDataModule_Library two;
        EXPECT_TRUE(two.cxLocalizer.Active);
        EXPECT_EQ(two.cxLocalizer.Translate("sdxGridNoDataInfo", "?"), "<Sem dados>");
        // A key that the section lacks gives the caller's default.
        EXPECT_EQ(two.cxLocalizer.Translate("other", "built-in"), "built-in");
    }
    Write("[Español]\nsdxGridNoDataInfo=<Sin datos>\n");
    {
        TDataModule_Library one; // index 1 clamps to the only language
        EXPECT_EQ(one.cxLocalizer.Translate("sdxGridNoDataInfo", "?"), "<Sin datos>");
    }
    // Checked before the broken file is written, so the single error expected at the end can come
    // only from that file.
    EXPECT_TRUE(errors.empty());
    Write("[Broken\nno section closes here\n");
    {
        TDataModule_Library broken; // creation goes on; the error is shown
        EXPECT_FALSE(broken.cxLocalizer.Active);
        EXPECT_EQ(broken.Database1.DatabaseName(), "Data_Base");
    }
    ASSERT_EQ(errors.size(), 1u);
}

} // namespace
