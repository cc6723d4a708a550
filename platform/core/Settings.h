// The user's settings, read in one place for every program of the system (the host program, the
// sample database and the module): ZORVA_<KEY> in the environment (ZORVA_ROLE_PASSWORD ...), else
// the line "key=value" of zorva.conf in the user's configuration folder ($XDG_CONFIG_HOME/zorva,
// else ~/.config/zorva).
//
// The file's rules: one "key=value" a line; blanks (spaces, tabs) around the key and the value do
// not count; a line whose first non-blank character is '#' is a comment, as is a line without '=';
// keys match without regard to letter case; the first line of a key wins. CRLF endings are read too,
// and a UTF-8 byte-order mark at the start is dropped. Only a regular file of at most
// kMaxSettingsFile bytes is read; any other (a FIFO, a device, a folder), a larger one or one that
// cannot be read is an Exception naming it, never taken for a missing file. A file holding a password
// (a key ending in "password") that its group or others may read gets a one-line warning on stderr.
//
// Also here: the one rule of the database role's password, and the generator of a strong one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zorva {

// The largest settings file read (a handful of lines is what it holds).
inline constexpr std::size_t kMaxSettingsFile = 64 * 1024;

// "$XDG_CONFIG_HOME/zorva" or "$HOME/.config/zorva"; "" when neither variable is set.
std::string SettingsFolder();
// SettingsFolder() + "/zorva.conf"; "" without a folder.
std::string SettingsFile();

// The setting `key` ("role_password"): the environment first, then the file; "" when nowhere.
std::string Setting(std::string_view key);
// The value of `key` in the text of a settings file ("" when absent), by the rules above.
std::string SettingInText(std::string_view text, std::string_view key);

// Writes key=value into the settings file: the key's first line is replaced, other lines are kept
// as they are. The folder is created with mode 0700 and the file written with mode 0600, replaced
// whole (never half-written). Exception with the file's name when it cannot be written.
void StoreSetting(std::string_view key, std::string_view value);

// The module enables the role with "SET ROLE ZORVA_USER IDENTIFIED BY <password>", with the
// password unquoted: it must read as an identifier, a letter and then letters and digits, 30 at most.
bool IsValidRolePassword(std::string_view password);
// 30 characters, a capital letter first, then capitals and digits, drawn from the system's
// cryptographic random source (about 154 bits). Always meets the rule above.
std::string GenerateRolePassword();

} // namespace zorva
