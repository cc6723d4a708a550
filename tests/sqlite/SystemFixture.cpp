/*
 * Registers the package routines that the system texts call, as C++ lambdas in the global routine
 * table. The company and language routines share the session map of the connection that runs them,
 * so a value set by one block is read back by a later statement there. Routines that need tables
 * run their SQL through Query on the caller's own connection, so their changes belong to the
 * calling block and can be undone with it.
 */
#include "tests/sqlite/SystemFixture.h"

#include "platform/core/Format.h"

namespace zorva::test {
namespace {

// Runs an Oracle text on the routine's own connection and returns its rows.
RowList Query(RoutineContext& ctx, const std::string& sql, const Binds& binds)
{
    // Binding comes before Execute, and the loop drains the statement, so the caller holds plain
    // rows with no statement left open.
    auto st = ctx.Connection.Prepare(sql);
    OracleDb::BindAll(*st, binds);
    st->Execute();
    RowList rows;
    std::vector<Value> row;
    while (st->Fetch(row))
        rows.push_back(row);
    return rows;
}

} // namespace

void RegisterFixtureRoutines()
{
    auto& r = GlobalRoutines();
    // The two numbers are the least and greatest argument counts; the flag tells functions, which
    // a query may call, from procedures. The bodies read a.at(0) on the strength of that count.
    r.Register(
        {"ZORVA.PKG_ZORVA.GET_EMPRESA", 0, 0, true, [](RoutineContext& ctx, const std::vector<Value>&) {
             // find, not operator[], so that reading an unset company gives null without adding an
             // entry to the session.
             auto it = ctx.Session.find("EMPRESA");
             return it == ctx.Session.end() ? Value() : it->second;
         }});
    r.Register(
        {"ZORVA.PKG_ZORVA.SET_EMPRESA", 1, 1, false, [](RoutineContext& ctx, const std::vector<Value>& a) {
             ctx.Session["EMPRESA"] = Value(a.at(0).AsInteger());
             return Value();
         }});
    r.Register({"ZORVA.SET_NLS_PARAMETERS", 0, 0, false, [](RoutineContext& ctx, const std::vector<Value>&) {
                    ctx.Session["NLS"] = Value("PT-BR");
                    return Value();
                }});
    r.Register({"ZORVA.PKG_ERRO.MENSAGEM_ERRO", 1, 1, true, [](RoutineContext&, const std::vector<Value>& a) {
                    // A null code gives a null message rather than the prefix alone.
                    if (a.at(0).IsNull()) return Value();
                    return Value("Mensagem: " + a.at(0).AsString());
                }});
    r.Register(
        {"ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA", 0, 0, false,
         [](RoutineContext& ctx, const std::vector<Value>&) {
             Query(
                 ctx,
                 "INSERT INTO ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
                 "DOCUMENTO, DESCRICAO_ERRO) VALUES (1, SYSDATE, 77, 'NF', '1001', 'CONTA NAO INFORMADA')",
                 {});
             return Value();
         }});
    r.Register({"ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA", 0, 0, false,
                [](RoutineContext& ctx, const std::vector<Value>&) {
                    // No WHERE: the 'Z' marks the configuration, so a test can tell whether this
                    // routine's work was kept or rolled back.
                    Query(ctx, "UPDATE ZORVA.CONFIG_ZORVA SET UTILIZA_OBJETO_CUSTO_ENTRADA = 'Z'", {});
                    return Value();
                }});
    r.Register({"ZORVA_MAT.PKG_ORDEM_COMPRA_ENTREGUE.CONCATENA_ORDEM_COMPRA", 1, 1, true,
                [](RoutineContext&, const std::vector<Value>& a) {
                    return a.at(0).AsInteger() == 1 ? Value("OC 55, OC 56") : Value();
                }});
    // Reads the database from inside a running query, as the server's function does.
    r.Register({"ZORVA_FIN.PKG_TITULO_PAGAR.CONCATENA_VENCIMENTO_NOTA", 1, 1, true,
                [](RoutineContext& ctx, const std::vector<Value>& a) {
                    auto rows = Query(
                        ctx,
                        "SELECT DATA_VENCIMENTO FROM ZORVA_FIN.TITULO_PAGAR WHERE SEQUENCIAL_NOTA_ENTRADA = "
                        ":seq ORDER BY DATA_VENCIMENTO",
                        {{"seq", a.at(0)}});
                    std::string out;
                    FormatSettings fs;
                    fs.ShortDateFormat = "dd/mm/yyyy";
                    // The separator goes before each date but the first: two payables give
                    // "05/04/2024, 05/05/2024".
                    for (auto& row : rows)
                        out +=
                            (out.empty() ? "" : ", ") + FormatDateTime("dd/mm/yyyy", row[0].AsDateTime(), fs);
                    return Value(out);
                }});
}

} // namespace zorva::test
