/*
 * Judges from environment variables, plugin files and a trial connection whether a windowing
 * platform could start, without creating a QApplication. GuiPlatformCanStart lists the candidate
 * names and CanStart tests them in turn until one passes. ApplicationCanShowWindows is independent
 * of that and looks at the application already running.
 */
#include "platform/ui/GuiPlatform.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <QWidget>

#include <dlfcn.h>

namespace zorva {
namespace {

// Folders where Qt looks for platform plugins, in its order.
QStringList PlatformPluginFolders()
{
    QStringList folders;
    // This variable names the plugin folder itself, while the other roots need "/platforms" added.
    if (const QByteArray own = qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.isEmpty())
        folders << QString::fromLocal8Bit(own);
    for (const QString& path :
         QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH")).split(u':', Qt::SkipEmptyParts))
        folders << path + "/platforms";
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    return folders;
}

bool PluginInstalled(const QString& name)
{
    // The trailing star admits variants: "wayland" matches both libqwayland.so and
    // libqwayland-egl.so.
    for (const QString& folder : PlatformPluginFolders())
        if (!QDir(folder).entryList({"libq" + name + "*.so"}, QDir::Files).isEmpty()) return true;
    return false;
}

// Connects to the X server named by DISPLAY through libxcb (what Qt's plugin does), and lets go.
bool XServerReachable()
{
    if (qgetenv("DISPLAY").isEmpty()) return false;
    // Loaded at run time, so a machine without libxcb gets the answer false instead of a failed
    // library load.
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool reachable = false;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        // xcb_connect returns an object even when the connection fails, so the error call decides,
        // and the object is released either way.
        reachable = connection && hasError(connection) == 0;
        if (connection) disconnect(connection);
    }
    dlclose(xcb);
    return reachable;
}

bool WaylandReachable()
{
    QString socket = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
    // With no name set and XDG_RUNTIME_DIR=/run/user/1000, the socket looked for is
    // /run/user/1000/wayland-0.
    if (socket.isEmpty()) socket = "wayland-0";
    if (!QDir::isAbsolutePath(socket)) {
        const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        if (runtime.isEmpty()) return false;
        socket = runtime + "/" + socket;
    }
    return QFileInfo::exists(socket);
}

bool CanStart(const QString& name)
{
    if (name == "xcb") return PluginInstalled(name) && XServerReachable();
    if (name.startsWith("wayland")) return PluginInstalled("wayland") && WaylandReachable();
    // Other platforms, such as offscreen, need no display server, so the plugin is enough.
    return PluginInstalled(name);
}

} // namespace

bool GuiPlatformCanStart()
{
    QStringList candidates;
    if (const QByteArray chosen = qgetenv("QT_QPA_PLATFORM"); !chosen.isEmpty()) {
        // The value may be a list with options: "xcb:opt;offscreen" gives two candidates, and the
        // part from the colon on is cut before the test.
        candidates = QString::fromLocal8Bit(chosen).split(u';', Qt::SkipEmptyParts);
    } else {
        if (qgetenv("XDG_SESSION_TYPE") == "wayland") candidates << "wayland";
        candidates << "xcb";
    }
    for (const QString& candidate : candidates)
        if (CanStart(candidate.section(u':', 0, 0).trimmed())) return true;
    return false;
}

bool ApplicationCanShowWindows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") return false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

} // namespace zorva
