// Settings that must not be built into the module: the default server, user and password of the
// shared connection, and the database role's password. Each comes from the environment variable
// ZORVA_<KEY> (ZORVA_ROLE_PASSWORD ...) or else from the line "key=value" of the settings file
// zorva.conf in the user's configuration folder ($XDG_CONFIG_HOME/zorva, or ~/.config/zorva).
#pragma once

#include <string>

namespace sup055 {

// "" when the setting is nowhere.
std::string ModuleSetting(const std::string& key);

} // namespace sup055
