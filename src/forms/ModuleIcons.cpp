#include "src/forms/ModuleIcons.h"

#include <QFile>

// A resource compiled into a static library is registered only when someone asks for it, and
// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIconResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

namespace sup055 {

QIcon ModuleIcon(const char* name)
{
    InitIconResources();
    const QString path = QStringLiteral(":/icons/%1.png").arg(QLatin1String(name));
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace sup055
