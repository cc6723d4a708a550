// The small database routines that the windows and the entry points share: the current company
// and its name and logo, the current database user, the server's clock, a configuration value, a
// single looked-up value, the user-rights question of report windows, and the hand-off of session
// parameters from the host.
//
// Each routine that touches the database creates its own query on the shared connection
// ("Data_Base"), runs one statement, takes what it needs and frees the query, also on failure.
// Nothing is cached between calls.
#pragma once

#include "platform/core/DateTime.h"
#include "platform/core/Value.h"

#include <QImage>

#include <optional>
#include <string>

namespace sup055 {

// Always yes in this module; touches no database.
bool TemPermissao(const std::string& action, const std::string& windowName);

// "<Todas>" for codes <= 0 (no database access); otherwise the company's name with "a".."z"
// upper-cased and every other character (accented letters included) unchanged; "" when no company matches.
std::string NomeEmpresa(double code);

// The current company's logo (a Windows bitmap in the database), or nothing when there is no row,
// the column is null or the bytes are not a bitmap. Never fails.
std::optional<QImage> LogotipoEmpresa();

std::string UsuarioAtual();

// The first column of "SELECT column FROM table WHERE keyColumn = :1" (plus "AND (filter)" when the
// filter is not empty), with the key bound as text; null when no row matches. Table, column, key
// column and filter are the caller's own constants; the key value, which comes from the user, is
// only ever bound.
zorva::Value BuscaValor(const std::string& table, const std::string& column, const std::string& keyColumn,
                        const std::string& filter, const zorva::Value& keyValue);

// A column of the one-row configuration table; null when the table is empty.
zorva::Value ValorConfig(const std::string& column);

// The company current in the database session (a null reads as 0).
zorva::Value EmpresaAtual();

zorva::DateTime DataHoraServidor();

// Reads the "*BDE*" rows the host left in the session table, in n_value order, as "NAME=VALUE"
// lines each ended by CR LF (names without "*BDE*"), then deletes those rows (also when none).
std::string LeParametrosSessao();

} // namespace sup055
