// The sample database's server routines. Each runs on the calling connection and reads or writes
// through that connection's Oracle dialect, so it sees the caller's uncommitted rows, as a package
// on the server would. Package state (the current company, the NLS settings, the inconsistencies a
// posting collected) lives in the connection's session map and dies with the connection.
#include "sampledb/SampleRoutines.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/sqlite/SqliteDriver.h"
#include "platform/sqlite/StoredRoutines.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace zorva::sampledb {
namespace {

// Implements the routines that are called by dotted name: each takes the connection's context with
// an argument list and returns a Value, null where there is no result. A posting adds
// inconsistencies to the session one at a time, then either writes them to their table, which also
// clears them, or drops them. The lookup and list routines query through the caller's connection,
// and whole-number arguments share one check that fails as ORA-06502. RegisterSampleRoutines has
// to run before the names can be resolved.
[[noreturn]] void NumericOrValueError(const std::string& detail)
{
    // The code goes into the text as well as the numeric argument, so OraCodes finds "ORA-06502"
    // when the message is later passed to MENSAGEM_ERRO.
    throw EDatabaseError("ORA-06502: PL/SQL: numeric or value error: " + detail, 6502);
}

// A whole number out of an argument, as a PL/SQL NUMBER parameter takes it; null stays null.
std::optional<std::int64_t> WholeNumber(const Value& v, const char* what)
{
    if (v.IsNull()) return std::nullopt;
    double d = 0;
    try {
        d = v.AsFloat();
    } catch (const EConvertError&) {
        // Turns the conversion failure into a database error, so the caller sees what a failing
        // PL/SQL call would give.
        NumericOrValueError(std::string("character to number conversion error in ") + what);
    }
    // The limit lies just below 2^53, about 9.007e15, where a double still holds whole numbers
    // exactly, so the cast below loses nothing and cannot overflow. 12.0 passes and 12.5 fails;
    // NaN and infinity are refused too.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        NumericOrValueError(std::string(what) + " is not a whole number");
    return static_cast<std::int64_t>(d);
}

std::string DayMonthYear(const DateTime& d)
{
    const DateParts p = d.Decode();
    char text[16];
    // The usual result, "15/02/2024", needs 11 bytes with its terminator; snprintf would cut a
    // longer one rather than write past the buffer.
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", p.day, p.month, p.year);
    return text;
}

std::optional<DateTime> AsDate(const Value& v)
{
    if (v.IsNull()) return std::nullopt;
    if (v.Kind() == ValueKind::DateTime) return v.AsDateTime();
    if (v.Kind() == ValueKind::Text) return DateTime::ParseIso(v.AsString());
    // Another kind, such as a number, gives the same empty result as null. A caller that must tell
    // them apart tests for null first, as AdicionaInconsistencia does.
    return std::nullopt;
}

// The "ORA-nnnnn" codes of an error text, in the order they appear (a stacked error names the
// failure first and the place after it: "ORA-00942: ... ORA-06512: at line 1").
std::vector<std::string> OraCodes(const std::string& text)
{
    std::vector<std::string> codes;
    for (size_t pos = text.find("ORA-"); pos != std::string::npos; pos = text.find("ORA-", pos + 4)) {
        // Fewer than five characters follow this "ORA-", and a later match would have fewer still,
        // so the search can end.
        if (pos + 9 > text.size()) break;
        bool digits = true;
        for (size_t i = pos + 4; i < pos + 9; ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(text[i]));
        // A sixth digit disqualifies the match: "ORA-009421" is not read as ORA-00942.
        const bool longer = pos + 9 < text.size() && std::isdigit(static_cast<unsigned char>(text[pos + 9]));
        if (digits && !longer) codes.push_back(text.substr(pos, 9));
    }
    return codes;
}

Value MensagemErro(RoutineContext& context, const std::vector<Value>& args)
{
    if (args[0].IsNull()) return {};
    const std::string text = args[0].AsString();
    auto statement =
        context.Connection.Prepare("SELECT MENSAGEM FROM ZORVA.MENSAGEM_ERRO WHERE CODIGO_ERRO = :CODIGO");
    // Tries the codes from left to right, so in "ORA-00942: ... ORA-06512: ..." the message of
    // ORA-00942 wins if one is stored, and ORA-06512 is the fallback.
    for (const auto& code : OraCodes(text)) {
        statement->Bind("CODIGO", Value(code), BindType::String);
        statement->Execute();
        std::vector<Value> row;
        // A row whose MENSAGEM is null counts as not found, and the next code is tried.
        const bool found = statement->Fetch(row) && !row[0].IsNull();
        // Done on a hit as well as a miss, before the return or the next round's Bind, because one
        // prepared statement serves all the codes.
        statement->Reset();
        if (found) return row[0];
    }
    return Value(text);
}

Value GetEmpresa(RoutineContext& context, const std::vector<Value>&)
{
    const auto it = context.Session.find(kSessionCompany);
    // Null tells the caller that no company has been set on this connection.
    return it == context.Session.end() ? Value() : it->second;
}

Value SetEmpresa(RoutineContext& context, const std::vector<Value>& args)
{
    const auto company = WholeNumber(args[0], "the company code");
    // A null argument removes the entry instead of storing a null, which puts the session back to
    // the state before the first call.
    if (company)
        context.Session[kSessionCompany] = Value(*company);
    else
        context.Session.erase(kSessionCompany);
    return {};
}

// The enterprise's users work in Brazilian Portuguese with dates as dd/mm/yyyy and the decimal comma.
Value SetNlsParameters(RoutineContext& context, const std::vector<Value>&)
{
    context.Session[kSessionNlsLanguage] = Value("BRAZILIAN PORTUGUESE");
    context.Session[kSessionNlsTerritory] = Value("BRAZIL");
    context.Session[kSessionNlsDateFormat] = Value("DD/MM/YYYY");
    // The decimal sign comes first and the group sign second, as in 1.234,56. The routines here
    // don't read these entries back; DayMonthYear has its own fixed format.
    context.Session[kSessionNlsNumericCharacters] = Value(",.");
    return {};
}

// The collected inconsistencies of the session, kept as numbered entries of the session map.
constexpr const char* kPendingCount = "ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.COUNT";
// The order is that of ADICIONA_INCONSISTENCIA's arguments, and DATA must stay at index 1, where
// the date check looks. The names also serve as session key endings and as the bind names of the
// INSERT, so a rename has to reach all of these.
constexpr const char* kPendingColumns[] = {"CODIGO_EMPRESA", "DATA",      "CHAVE",
                                           "ESPECIE",        "DOCUMENTO", "DESCRICAO_ERRO"};

std::string PendingKey(std::int64_t index, const char* column)
{
    // Index 0 and DATA give "ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.0.DATA". The number in the
    // middle keeps these keys apart from the COUNT entry.
    return "ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL." + std::to_string(index) + "." + column;
}

std::int64_t PendingCount(const RoutineContext& context)
{
    const auto it = context.Session.find(kPendingCount);
    return it == context.Session.end() ? 0 : it->second.AsInteger();
}

void ForgetPending(RoutineContext& context)
{
    // Read before anything is erased, since the count is what says which numbered keys exist.
    const std::int64_t count = PendingCount(context);
    for (std::int64_t i = 0; i < count; ++i)
        for (const char* column : kPendingColumns)
            context.Session.erase(PendingKey(i, column));
    context.Session.erase(kPendingCount);
}

Value AdicionaInconsistencia(RoutineContext& context, const std::vector<Value>& args)
{
    // Entries are numbered from 0, so the present count is the next free index: with two
    // collected, the new one becomes 2.
    const std::int64_t index = PendingCount(context);
    std::vector<Value> values(std::size(kPendingColumns));
    for (size_t i = 0; i < args.size() && i < values.size(); ++i)
        values[i] = args[i];
    // The date is checked before the session is touched, so a bad one throws without leaving part
    // of an entry. A null date is accepted.
    if (!values[1].IsNull()) {
        const auto date = AsDate(values[1]);
        if (!date) NumericOrValueError("the inconsistency date is not a date");
        values[1] = Value(*date);
    }
    for (size_t i = 0; i < values.size(); ++i)
        context.Session[PendingKey(index, kPendingColumns[i])] = values[i];
    // Raised last, so the entry counts as collected once its six values are stored.
    context.Session[kPendingCount] = Value(index + 1);
    return {};
}

Value GravaInconsistencia(RoutineContext& context, const std::vector<Value>&)
{
    const std::int64_t count = PendingCount(context);
    // A posting without inconsistencies ends here, before an INSERT is prepared.
    if (count == 0) return {};
    auto insert = context.Connection.Prepare(
        "INSERT INTO ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO "
        "(CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO) "
        "VALUES (:CODIGO_EMPRESA, :DATA, :CHAVE, :ESPECIE, :DOCUMENTO, :DESCRICAO_ERRO)");
    for (std::int64_t i = 0; i < count; ++i) {
        for (const char* column : kPendingColumns) {
            const Value& v = context.Session[PendingKey(i, column)];
            // A date is bound explicitly as a date; the other values leave the choice of type to
            // the driver.
            insert->Bind(column, v, v.Kind() == ValueKind::DateTime ? BindType::DateTime : BindType::Auto);
        }
        // If an insert throws, ForgetPending below is not reached and the collected entries stay
        // in the session.
        insert->Execute();
    }
    // Recorded once: a second call of the same failed posting must not list them twice.
    ForgetPending(context);
    return {};
}

Value ZeraInconsistencia(RoutineContext& context, const std::vector<Value>&)
{
    ForgetPending(context);
    return {};
}

// The rows of a one-column query for one invoice, as texts joined by ", "; null when there are none
// (Oracle's empty text).
Value JoinedList(RoutineContext& context, const std::string& sql, const Value& invoice,
                 std::string (*text)(const Value&))
{
    // The number is checked before the query is prepared, and a null invoice gives null without
    // touching the database.
    const auto sequence = WholeNumber(invoice, "the invoice sequence number");
    if (!sequence) return {};
    auto statement = context.Connection.Prepare(sql);
    statement->Bind("NOTA", Value(*sequence), BindType::Integer);
    statement->Execute();
    std::string joined;
    std::vector<Value> row;
    while (statement->Fetch(row)) {
        const std::string item = text(row[0]);
        // Skipped before the separator is added, so 4510, null and 4522 give "4510, 4522" with no
        // gap.
        if (item.empty()) continue;
        if (!joined.empty()) joined += ", ";
        joined += item;
    }
    statement->Reset();
    if (joined.empty()) return {};
    return Value(joined);
}

std::string OrderNumberText(const Value& v)
{
    if (v.IsNull()) return {};
    // Goes through an integer so that an order number held as 4510.0 prints as "4510", without a
    // decimal part.
    if (v.Kind() == ValueKind::Float) return std::to_string(static_cast<std::int64_t>(v.AsFloat()));
    return v.AsString();
}

std::string DueDateText(const Value& v)
{
    const auto date = AsDate(v);
    // A value that is not a date becomes empty text, which JoinedList leaves out.
    return date ? DayMonthYear(*date) : std::string();
}

Value ConcatenaOrdemCompra(RoutineContext& context, const std::vector<Value>& args)
{
    return JoinedList(context,
                      "SELECT NUMERO_ORDEM_COMPRA FROM ZORVA_MAT.ORDEM_COMPRA_ENTREGUE "
                      "WHERE SEQUENCIAL_NOTA_ENTRADA = :NOTA ORDER BY NUMERO_ORDEM_COMPRA",
                      args[0], OrderNumberText);
}

Value ConcatenaVencimentoNota(RoutineContext& context, const std::vector<Value>& args)
{
    // Sorting by the date column keeps the order by calendar, which sorting the dd/mm/yyyy texts
    // would not. Two titles due on one day are both listed, in order of installment.
    return JoinedList(context,
                      "SELECT DATA_VENCIMENTO FROM ZORVA_FIN.TITULO_PAGAR "
                      "WHERE SEQUENCIAL_NOTA_ENTRADA = :NOTA AND DATA_VENCIMENTO IS NOT NULL "
                      "ORDER BY DATA_VENCIMENTO, PARCELA, SEQUENCIAL_TITULO_PAGAR",
                      args[0], DueDateText);
}

} // namespace

void RegisterSampleRoutines()
{
    // The two numbers in each entry agree with the arguments its body expects: 1, 1 where args[0]
    // is read without a size check, and 6, 6 for the six inconsistency columns. The flag is true
    // on the four routines that return a value and false on the five that act on the session or a
    // table.
    RoutineRegistry& r = GlobalRoutines();
    r.Register({"ZORVA.PKG_ZORVA.GET_EMPRESA", 0, 0, true, GetEmpresa});
    r.Register({"ZORVA.PKG_ZORVA.SET_EMPRESA", 1, 1, false, SetEmpresa});
    r.Register({"ZORVA.SET_NLS_PARAMETERS", 0, 0, false, SetNlsParameters});
    r.Register({"ZORVA.PKG_ERRO.MENSAGEM_ERRO", 1, 1, true, MensagemErro});
    r.Register({"ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ADICIONA_INCONSISTENCIA", 6, 6, false,
                AdicionaInconsistencia});
    r.Register(
        {"ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", 0, 0, false, GravaInconsistencia});
    r.Register(
        {"ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", 0, 0, false, ZeraInconsistencia});
    r.Register(
        {"ZORVA_MAT.PKG_ORDEM_COMPRA_ENTREGUE.CONCATENA_ORDEM_COMPRA", 1, 1, true, ConcatenaOrdemCompra});
    r.Register({"ZORVA_FIN.PKG_TITULO_PAGAR.CONCATENA_VENCIMENTO_NOTA", 1, 1, true, ConcatenaVencimentoNota});
}

} // namespace zorva::sampledb
