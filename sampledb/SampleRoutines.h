// The stored routines of the sample database, written in C++ and registered on the embedded
// engine's registry, so every connection to a sample database sees them:
//   ZORVA.PKG_ZORVA.GET_EMPRESA / SET_EMPRESA      the session's current company (per connection)
//   ZORVA.SET_NLS_PARAMETERS                        the session's language and formats
//   ZORVA.PKG_ERRO.MENSAGEM_ERRO                    an "ORA-nnnnn" text → the user message kept in
//                                                   ZORVA.MENSAGEM_ERRO (unknown text as it is)
//   ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.*         the accounting inconsistencies of a posting:
//       ADICIONA_INCONSISTENCIA(empresa, data, chave, especie, documento, descricao) collects one
//       for the session, GRAVA_INCONSISTENCIA writes the collected ones to
//       ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO, ZERA_INCONSISTENCIA forgets them
//   ZORVA_MAT.PKG_ORDEM_COMPRA_ENTREGUE.CONCATENA_ORDEM_COMPRA(nota)   "4510, 4522"
//   ZORVA_FIN.PKG_TITULO_PAGAR.CONCATENA_VENCIMENTO_NOTA(nota)         "15/02/2024, 15/03/2024"
#pragma once

#include <string>

namespace zorva::sampledb {

// Registers every routine above (again: the same routines replace themselves).
void RegisterSampleRoutines();

// The same routines for a PostgreSQL server, in PL/pgSQL, as a script that creates or replaces them
// in the module's schemas (SampleRoutinesPostgres.cpp); the session's state lives in settings
// "zorva.*" of the server session.
const std::string& PostgresRoutinesScript();

// Names of the per-connection session entries the routines keep.
inline constexpr const char* kSessionCompany = "ZORVA.PKG_ZORVA.EMPRESA";
inline constexpr const char* kSessionNlsLanguage = "NLS_LANGUAGE";
inline constexpr const char* kSessionNlsTerritory = "NLS_TERRITORY";
inline constexpr const char* kSessionNlsDateFormat = "NLS_DATE_FORMAT";
inline constexpr const char* kSessionNlsNumericCharacters = "NLS_NUMERIC_CHARACTERS";

} // namespace zorva::sampledb
