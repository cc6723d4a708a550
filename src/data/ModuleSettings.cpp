/*
 * Looks a setting up in the environment, then in a per-user configuration file, which is read
 * again on each call that gets that far. An empty environment variable counts as unset. An empty
 * result means either no setting or an empty value in the file.
 */
#include "src/data/ModuleSettings.h"

#include "platform/core/Strings.h"

#include <cstdlib>
#include <fstream>

namespace sup055 {

std::string ModuleSetting(const std::string& key)
{
    if (const char* env = std::getenv(("ZORVA_" + zorva::UpperAscii(key)).c_str()); env && *env) return env;
    std::string folder;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    if (folder.empty()) return {};
    std::ifstream file(folder + "/zorva/zorva.conf");
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // The first matching line wins, even with an empty value; "port = 80 " gives "80 ", as
        // trailing spaces stay.
        if (zorva::SameText(name, key)) {
            std::string value = line.substr(eq + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            return value;
        }
    }
    return {};
}

} // namespace sup055
