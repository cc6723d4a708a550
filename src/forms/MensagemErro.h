// The server's user message for a database error text: the statement the error window runs, kept
// here on its own (no window, no Qt) so that a host program can ask the same routine on its own
// connection and show the same message (the batch report's stderr, for one).
#pragma once

#include "platform/db/Query.h"

#include <string>

namespace sup055 {

inline constexpr const char* kSqlMensagemErro = "select zorva.pkg_erro.mensagem_erro(:1) mensagem from dual";

// Runs the translation on `query` (its database already named by the caller), with the error text
// bound as text to the parameter "1", and returns the column `mensagem` as text: empty when the
// routine returns null. A failure of the statement reaches the caller.
inline std::string MensagemErroServidor(zorva::Query& query, const std::string& errorText)
{
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(kSqlMensagemErro);
    query.ParamByName("1").SetAsString(errorText);
    query.Open();
    std::string message = query.FieldByName("mensagem").AsString();
    query.Close();
    return message;
}

} // namespace sup055
