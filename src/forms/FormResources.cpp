#include "src/forms/FormResources.h"

#include "src/forms/ModuleIcons.h"

#include <QFile>

// A resource compiled into a static library is registered only when someone asks for it, and
// Q_INIT_RESOURCE must be used outside any namespace.
static void InitFormResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(forms);
        return true;
    }();
    (void)done;
}

namespace sup055 {

QPixmap ErrorBackgroundPicture()
{
    return ModuleIcon("erro_fundo").pixmap(QSize(479, 209));
}

QPixmap ErrorIconPicture()
{
    return ModuleIcon("erro_icone").pixmap(QSize(48, 49));
}

QByteArray FormResource(const QString& path)
{
    InitFormResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

} // namespace sup055
