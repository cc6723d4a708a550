// The shared library as a host uses it: loaded with dlopen, driven through the three exported
// symbols, and unloaded, with a modeless report window still open; and as hosts without a user
// interface load it, in a child process that must survive.
#include "SpineFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/GuiPlatform.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <dlfcn.h>

namespace {

class Load : public sup055::test::HostFixture {};

int VisibleWindowsNamed(const char* name)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) ++n;
    return n;
}

TEST_F(Load, LoadSyncReportExitUnload)
{
    AddSessionRow("*BDE*LANGUAGE", "2", 1);
    void* library = dlopen(SUP055_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto dbSync = reinterpret_cast<void (*)(void*, zorva::Connection*, void*)>(dlsym(library, "DBSync"));
    auto report = reinterpret_cast<void (*)(void*, unsigned char)>(
        dlsym(library, "ex_relatorio_conferencia_nota_entrada"));
    auto libExit = reinterpret_cast<void (*)()>(dlsym(library, "LibExit"));
    ASSERT_TRUE(dbSync && report && libExit);
    // Nothing but the three entry points is visible.
    EXPECT_EQ(dlsym(library, "_ZN6sup0557StartUpEv"), nullptr);

    dbSync(nullptr, host.Handle(), nullptr);
    EXPECT_EQ(HostValue("SELECT COUNT(*) FROM ZORVA.ZORVA_SESSION").AsInteger(), 0);

    int modalWindows = 0;
    {
        zorva::ScopedModalHook hook([&](zorva::ModalRequest& r) {
            if (r.kind == zorva::ModalRequest::Kind::Form &&
                r.Window->objectName() == "F_Relatorio_Conferencia_Nota_Entrada")
                ++modalWindows;
            return int(zorva::mrCancel);
        });
        report(nullptr, 1);
    }
    EXPECT_EQ(modalWindows, 1);
    EXPECT_EQ(VisibleWindowsNamed("F_Relatorio_Conferencia_Nota_Entrada"), 0);

    report(nullptr, 0);
    EXPECT_EQ(VisibleWindowsNamed("F_Relatorio_Conferencia_Nota_Entrada"), 1);
    libExit();
    EXPECT_EQ(VisibleWindowsNamed("F_Relatorio_Conferencia_Nota_Entrada"), 1);
    // Errors reach the host as the platform's exception type.
    EXPECT_THROW(dbSync(nullptr, host.Handle(), nullptr), zorva::Exception);

    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(VisibleWindowsNamed("F_Relatorio_Conferencia_Nota_Entrada"), 0);
    QApplication::processEvents();
    EXPECT_TRUE(host.Handle()->IsOpen());
}

// Found by the hostile-input probe of 15/12/2026: a host exiting with the library loaded crashed.
TEST_F(Load, AHostThatEndsWithTheLibraryStillLoadedExitsCleanly)
{
    for (const char* mode : {"return", "exit", "no-application"}) {
        SCOPED_TRACE(mode);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // What such a host leaves loaded is left to the system by design: not a leak to report.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        child.setProcessEnvironment(env);
        child.start(SUP055_EXIT_HOST, {mode, QString::fromStdString(path), SUP055_LIBRARY});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString err = QString::fromUtf8(child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
        EXPECT_FALSE(err.contains("Sanitizer") || err.contains("runtime error")) << err.toStdString();
    }
}

// Runs the headless host (from `folder` when given) with `environment` and the exports to call;
// answers its output, failing when it did not end normally.
QString RunHeadlessHost(const QProcessEnvironment& environment, const QStringList& exports,
                        const QString& folder = {})
{
    QString program = HEADLESS_HOST;
    if (!folder.isEmpty()) {
        program = folder + "/headless_host";
        EXPECT_TRUE(QFile::copy(HEADLESS_HOST, program));
    }
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(program, QStringList{SUP055_LIBRARY} + exports);
    const bool finished = host.waitForFinished(120000);
    if (!finished) host.kill();
    EXPECT_TRUE(finished) << "the host hangs";
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << "the host died";
    EXPECT_EQ(host.exitCode(), 0);
    return QString::fromUtf8(host.readAllStandardOutput());
}

QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        env.remove(name);
    return env;
}

// Found by the review of the foundation of 15/12/2026: without a display, loading the library
// aborted the host inside dlopen.
TEST(HeadlessHost, WithoutADisplayTheHostSurvivesAndEveryExportSaysWhy)
{
    const QString output = RunHeadlessHost(WithoutDisplay(), {"dbsync", "report", "libexit"});
    const QString why = QString("error: The report module did not start: ") + zorva::kNoDisplayMessage;
    EXPECT_EQ(output, "load: ok\nDBSync: " + why + "\nreport: " + why + "\nLibExit: " + why + "\nunloaded\n");
}

TEST(HeadlessHost, AMalformedTranslationFileIsRaisedByTheFirstExportNotShown)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile ini(folder.filePath("traducaodevexpress.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Broken\nno section closes here\n");
    ini.close();
    QProcessEnvironment env = WithoutDisplay();
    env.insert("QT_QPA_PLATFORM", "offscreen"); // a batch host: no window can be shown to anyone
    const QStringList lines =
        RunHeadlessHost(env, {"libexit", "libexit"}, folder.path()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith("LibExit: error: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("traducaodevexpress.ini")) << lines[1].toStdString();
    // Raised once: the module goes on without the translations.
    EXPECT_EQ(lines[2], "LibExit: ok");
}

} // namespace
