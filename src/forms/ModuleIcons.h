// The module's button pictures, compiled into the library from resources/icons (see its README
// for their source and licence). Pictures are found by file name without the extension.
#pragma once

#include <QIcon>

namespace sup055 {

// The picture named `name` ("sair", "imprime", "primeira" ...); a null icon when there is none.
QIcon ModuleIcon(const char* name);

} // namespace sup055
