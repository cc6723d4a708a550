// What the module's windows take from the resources compiled into it: the error window's two
// pictures (our own drawings, resources/icons) and the layout descriptions of printed lists
// (*.qrc beside the units). Needs the application object (pictures are pixmaps).
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

namespace sup055 {

// The error window's background (479 x 209) and icon (48 x 49).
QPixmap ErrorBackgroundPicture();
QPixmap ErrorIconPicture();

// The bytes of a resource of the forms (":/forms/..."), empty when it is missing.
QByteArray FormResource(const QString& path);

} // namespace sup055
