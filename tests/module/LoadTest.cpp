// The shared library as a host uses it: loaded with dlopen, driven through the three exported
// symbols, and unloaded, with a modeless report window still open.
#include "SpineFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QProcess>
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

} // namespace
