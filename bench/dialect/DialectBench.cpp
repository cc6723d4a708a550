// The report's per-item cost-object query (Q_Objeto_Custo_Empenho), exactly as the
// system stores it, reopened through Query on the embedded engine's "ORACLE" driver, against the
// same query written by hand in SQLite's dialect and run on raw sqlite3. The difference is what the
// dialect costs at run time: translation happens once, so what remains is the engine's own
// functions (DECODE's conversions, Oracle's ||, TRIM, NVL) and the access layer. See README.md.
//
// usage: dialect_bench [--invoices N] [--iterations N] [--rounds R] [--inserts N]
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/sqlite/OracleEngine.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace zorva;
using Clock = std::chrono::steady_clock;

namespace {

// The report window's own text (kept once in its _Texts.h).
const char* const kOracleText = sup055::texts::Q_Objeto_Custo_Empenho;

// The same query as one would write it for SQLite: joins spelled out, NULL-safe concatenation
// with ifnull, the "0 means all" filter as an OR.
const char* const kNativeText = R"SQL(
SELECT CASE WHEN tmp.objeto_custo = 'SEM OBJETO DE CUSTO' THEN tmp.objeto_custo
            ELSE ifnull(tmp.codigo_objeto_custo, '') || ' - ' || tmp.objeto_custo END,
       ifnull(tmp.codigo_empenho, '') || ' - ' || ifnull(tmp.desc_empenho, ''),
       nullif(trim(ifnull(tmp.codigo_bem, '') ||
                   CASE WHEN tmp.descricao_bem IS NULL THEN '' ELSE ' - ' || tmp.descricao_bem END), ''),
       tmp.valor
  FROM (SELECT DISTINCT emp.descricao AS desc_empenho,
               coalesce(obj.descricao, 'SEM OBJETO DE CUSTO') AS objeto_custo,
               ocie.valor, ocie.sequencial_nota_entrada, ocie.codigo_objeto_custo, ocie.codigo_empenho,
               ocie.id_bem, b.codigo_bem, b.descricao AS descricao_bem
          FROM "ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA" ocie
          JOIN "ZORVA_GER.EMPENHO" emp ON emp.codigo_empenho = ocie.codigo_empenho
          JOIN "ZORVA_MAT.ITEM_ENTRADA" item ON item.codigo_almoxarifado = ocie.codigo_almoxarifado
          JOIN "ZORVA_MAT.NOTA_ENTRADA" nota ON nota.sequencial_nota_entrada = ocie.sequencial_nota_entrada
          LEFT JOIN "ZORVA_GER.OBJETO_CUSTO" obj ON obj.codigo_objeto_custo = ocie.codigo_objeto_custo
          LEFT JOIN "ZORVA_FIS.BEM" b ON b.id_bem = ocie.id_bem
         WHERE (?1 = 0 OR nota.sequencial_nota_entrada = ?1)
           AND ocie.codigo_material = coalesce(?2, 0)) tmp)SQL";

// Takes its vector by value, so sorting leaves the caller's rounds in the order they ran. An even
// count gives the upper of the two middle values: four rounds pick index 2, the third smallest.
// The vector must not be empty; main makes sure of that by demanding at least one round and by
// asking for insert medians only when inserts ran.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Folds a row into a checksum both sides compute alike.
void Fold(std::size_t& sum, const std::string& a, const std::string& b, const std::string& c, double v)
{
    // Only the lengths of the texts count, not their characters, and multiplying the old sum makes
    // the order of the rows matter. From a sum of 0, texts of 10, 5 and 3 bytes with a value of
    // 10.5 give 70 + 25 + 9 + 1050 = 1154. The unsigned sum may wrap, which it does alike on both
    // sides.
    sum = sum * 31 + a.size() * 7 + b.size() * 5 + c.size() * 3 + static_cast<std::size_t>(v * 100);
}

using Keys = std::vector<std::pair<double, double>>; // (invoice, material) of each item line

// Times the Oracle text through the access layer and returns seconds. One Query serves the whole
// run, so its text is set once, before the clock starts. checksum and rows are added to, not
// reset, which lets main gather them over several rounds.
double RunQuery(Database& db, const Keys& keys, int iterations, std::size_t& checksum, std::size_t& rows)
{
    Query q(&db.GetSession());
    q.SetDatabaseName(db.DatabaseName());
    q.SQL().SetText(kOracleText);
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        // Walks the item lines in order and starts over when they run out. With 2000 invoices
        // there are 13000 lines (5 to 8 per invoice), so 20000 iterations use the whole list once
        // and its first 7000 entries again. An empty list would divide by zero; one invoice
        // already gives six lines.
        const auto& k = keys[static_cast<size_t>(i) % keys.size()];
        q.Close();
        q.ParamByName("NOTA").SetAsFloat(k.first);
        q.ParamByName("MATERIAL").SetAsFloat(k.second);
        q.Open();
        // The fields are looked up by name once per opening, outside the row loop, so the price of
        // the lookup does not grow with the rows. Their order in Fold must match columns 0 to 3 of
        // the native query, or the checksums part.
        Field& obj = q.FieldByName("Objeto de Custo");
        Field& emp = q.FieldByName("Empenho");
        Field& bem = q.FieldByName("BEM");
        Field& valor = q.FieldByName("Valor do Empenho");
        for (; !q.Eof(); q.Next()) {
            Fold(checksum, obj.AsString(), emp.AsString(), bem.AsString(), valor.AsFloat());
            ++rows;
        }
    }
    q.Close();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A NULL column comes back as an empty string and so folds as length 0. The text is fetched before
// its byte count because fetching may convert the value, and the count must describe the converted
// form. The copy is needed since SQLite's pointer lasts only until the statement moves on.
std::string Text(sqlite3_stmt* st, int i)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

// The raw counterpart of RunQuery: same keys, same folding, same accumulating counters.
// Preparation happens before the clock starts, and a native text that does not compile ends the
// program, as there would be nothing to compare with.
double RunRaw(sqlite3* db, const Keys& keys, int iterations, std::size_t& checksum, std::size_t& rows)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, kNativeText, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "native query: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) {
        const auto& k = keys[static_cast<size_t>(i) % keys.size()];
        // SQLite refuses new bindings on a statement that has been stepped until it is reset. A
        // reset keeps the old bindings, but both parameters are bound again here; the invoice is
        // bound once although the text uses ?1 twice.
        sqlite3_reset(st);
        sqlite3_bind_double(st, 1, k.first);
        sqlite3_bind_double(st, 2, k.second);
        while (sqlite3_step(st) == SQLITE_ROW) {
            Fold(checksum, Text(st, 0), Text(st, 1), Text(st, 2), sqlite3_column_double(st, 3));
            ++rows;
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(st);
    return elapsed;
}

// Writing rows: INSERT on a schema-qualified table with ten binds through Query::ExecSQL in one
// transaction, as the sample database's generator writes its rows, against raw sqlite3.
const char* const kInsertOracle =
    "INSERT INTO ZORVA_MAT.ITEM_GRAVACAO (SEQUENCIAL_NOTA_ENTRADA, SEQUENCIAL_ITEM_ENTRADA, "
    "CODIGO_ALMOXARIFADO, CODIGO_MATERIAL, QUANTIDADE, VALOR_TOTAL, VALOR_UNITARIO, "
    "DESCRICAO, DATA_ENTRADA, OBSERVACAO) VALUES (:nota, :item, :almox, :material, :qtd, "
    ":total, :unitario, :descricao, :data, :obs)";
const char* const kInsertNative =
    "INSERT INTO \"ZORVA_MAT.ITEM_GRAVACAO\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

// Writes `rows` rows whose values all derive from base + i, so InsertRaw can write the same
// numbers. Key 17, for example, gives invoice 2, item 1, stock location 17, material 17 and a
// total of 4.25. The connection passed in must be the one db works on, since the transaction is
// opened there and the inserts go through db.
double InsertQuery(Database& db, OracleConnection& c, int rows, int base)
{
    Query q(&db.GetSession());
    q.SetDatabaseName(db.DatabaseName());
    q.SQL().SetText(kInsertOracle);
    const DateTime day = DateTime::Encode(2024, 3, 5);
    const auto start = Clock::now();
    // One transaction spans all the rows and its commit is inside the timed part. Without it every
    // INSERT would commit on its own, and the disk would outweigh the access layer being measured.
    c.StartTransaction();
    for (int i = 0; i < rows; ++i) {
        const int key = base + i;
        q.ParamByName("nota").SetAsInteger(key / 8);
        q.ParamByName("item").SetAsInteger(key % 8);
        q.ParamByName("almox").SetAsInteger(key % 200);
        q.ParamByName("material").SetAsInteger(key % 5000);
        q.ParamByName("qtd").SetAsFloat(1.5);
        q.ParamByName("total").SetAsFloat(key * 0.25);
        q.ParamByName("unitario").SetAsFloat(0.25);
        q.ParamByName("descricao").SetAsString("ITEM DE TESTE");
        q.ParamByName("data").SetAsDate(day);
        q.ParamByName("obs").SetAsString("");
        q.ExecSQL();
    }
    c.Commit();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes the rows of InsertQuery with the same key arithmetic, binding by position. The INSERT
// names no columns, so the ten parameters must follow the order in which Build declares
// ITEM_GRAVACAO.
double InsertRaw(sqlite3* db, int rows, int base)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kInsertNative, -1, &st, nullptr);
    const auto start = Clock::now();
    // This runs on the connection the Query side uses too, and SQLite does not nest transactions,
    // so InsertQuery must have committed before this point.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < rows; ++i) {
        const int key = base + i;
        sqlite3_reset(st);
        sqlite3_bind_int64(st, 1, key / 8);
        sqlite3_bind_int64(st, 2, key % 8);
        sqlite3_bind_int64(st, 3, key % 200);
        sqlite3_bind_int64(st, 4, key % 5000);
        sqlite3_bind_double(st, 5, 1.5);
        sqlite3_bind_double(st, 6, key * 0.25);
        sqlite3_bind_double(st, 7, 0.25);
        // SQLITE_TRANSIENT makes SQLite copy the text at bind time, so that copy is part of the
        // measured time; -1 means the length is found from the terminating zero.
        sqlite3_bind_text(st, 8, "ITEM DE TESTE", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 9, "2024-03-05 00:00:00", -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(st, 10);
        sqlite3_step(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(st);
    return elapsed;
}

// Sends a statement through the engine's own Prepare, which is what lets Build use Oracle types in
// its DDL. Native, in contrast, hands its text straight to SQLite.
void Exec(Connection& c, const std::string& sql)
{
    auto st = c.Prepare(sql);
    st->Execute();
}

// Any failure ends the program, because timings over a half-built database would mean nothing. The
// message pointer can stay null, hence the "?".
void Native(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "setup: %s\n", err ? err : "?");
        std::exit(1);
    }
}

// The tables through the engine's DDL (Oracle types, as a database of the module declares them),
// the rows through native SQL for speed. Deterministic: the same arguments give the same file.
void Build(Connection& c, sqlite3* db, int invoices)
{
    // Each index follows the table it belongs to. The native statements reach these tables under
    // one quoted name with the schema and the dot inside it, and they insert without column lists,
    // so changing a column's position here means changing the matching SELECT below.
    for (const char* ddl : {
             "CREATE TABLE ZORVA_MAT.NOTA_ENTRADA (SEQUENCIAL_NOTA_ENTRADA NUMBER(10) NOT NULL, "
             "CODIGO_EMPRESA NUMBER(4), "
             "NOTA_ENTRADA NUMBER(10), DATA_ENTRADA DATE, PRIMARY KEY (SEQUENCIAL_NOTA_ENTRADA))",
             "CREATE TABLE ZORVA_MAT.ITEM_ENTRADA (SEQUENCIAL_NOTA_ENTRADA NUMBER(10) NOT NULL, "
             "SEQUENCIAL_ITEM_ENTRADA "
             "NUMBER(5) NOT NULL, CODIGO_ALMOXARIFADO NUMBER(5), CODIGO_MATERIAL NUMBER(10), VALOR_TOTAL "
             "NUMBER(15,2), "
             "PRIMARY KEY (SEQUENCIAL_NOTA_ENTRADA, SEQUENCIAL_ITEM_ENTRADA))",
             "CREATE INDEX ZORVA_MAT.IX_ITEM_ENTRADA_ALMOX ON ZORVA_MAT.ITEM_ENTRADA (CODIGO_ALMOXARIFADO)",
             "CREATE TABLE ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA (SEQUENCIAL_NOTA_ENTRADA NUMBER(10), "
             "CODIGO_ALMOXARIFADO "
             "NUMBER(5), CODIGO_MATERIAL NUMBER(10), ID_BEM NUMBER(10), CODIGO_OBJETO_CUSTO NUMBER(10), "
             "CODIGO_EMPENHO "
             "NUMBER(10), VALOR NUMBER(15,2))",
             "CREATE INDEX ZORVA_MAT.IX_OCIE_NOTA_MATERIAL ON ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA "
             "(SEQUENCIAL_NOTA_ENTRADA, CODIGO_MATERIAL)",
             "CREATE INDEX ZORVA_MAT.IX_OCIE_MATERIAL ON ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA "
             "(CODIGO_MATERIAL)",
             "CREATE TABLE ZORVA_GER.OBJETO_CUSTO (CODIGO_OBJETO_CUSTO NUMBER(10) NOT NULL PRIMARY KEY, "
             "DESCRICAO "
             "VARCHAR2(60))",
             "CREATE TABLE ZORVA_GER.EMPENHO (CODIGO_EMPENHO NUMBER(10) NOT NULL PRIMARY KEY, DESCRICAO "
             "VARCHAR2(60))",
             "CREATE TABLE ZORVA_MAT.ITEM_GRAVACAO (SEQUENCIAL_NOTA_ENTRADA NUMBER(10), "
             "SEQUENCIAL_ITEM_ENTRADA NUMBER(5), "
             "CODIGO_ALMOXARIFADO NUMBER(5), CODIGO_MATERIAL NUMBER(10), QUANTIDADE NUMBER(15,4), "
             "VALOR_TOTAL "
             "NUMBER(15,2), VALOR_UNITARIO NUMBER(15,4), DESCRICAO VARCHAR2(60), DATA_ENTRADA DATE, "
             "OBSERVACAO "
             "VARCHAR2(60))",
             "CREATE TABLE ZORVA_FIS.BEM (ID_BEM NUMBER(10) NOT NULL PRIMARY KEY, CODIGO_BEM VARCHAR2(20), "
             "DESCRICAO "
             "VARCHAR2(60))",
         })
        Exec(c, ddl);
    const std::string n = std::to_string(invoices);
    Native(db, "BEGIN");
    // Invoice 13 gets company 2, number 100013 and the date 2024-02-14. Days stay within 1 to 28,
    // so every month has them.
    Native(db, ("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n +
                ") "
                "INSERT INTO \"ZORVA_MAT.NOTA_ENTRADA\" SELECT i, 1 + i % 3, 100000 + i, "
                "printf('2024-%02d-%02d 00:00:00', 1 + i % 12, 1 + i % 28) FROM k")
                   .c_str());
    // About 8 item lines per invoice, at one of 200 stock locations, materials 1 to 5000.
    Native(db,
           "INSERT INTO \"ZORVA_MAT.ITEM_ENTRADA\" SELECT n.SEQUENCIAL_NOTA_ENTRADA, j.i, "
           "1 + (n.SEQUENCIAL_NOTA_ENTRADA * 7 + j.i * 13) % 200, 1 + (n.SEQUENCIAL_NOTA_ENTRADA * 31 + j.i "
           "* 17) % 5000, "
           "j.i * 10.5 FROM \"ZORVA_MAT.NOTA_ENTRADA\" n, "
           "(WITH RECURSIVE q(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM q WHERE i < 8) SELECT i FROM q) j "
           "WHERE j.i <= 5 + n.SEQUENCIAL_NOTA_ENTRADA % 4");
    // Two cost lines per item line: one with a cost object and an asset, one with neither.
    Native(db, "INSERT INTO \"ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA\" SELECT SEQUENCIAL_NOTA_ENTRADA, "
               "CODIGO_ALMOXARIFADO, "
               "CODIGO_MATERIAL, 1 + SEQUENCIAL_ITEM_ENTRADA % 50, 1 + SEQUENCIAL_NOTA_ENTRADA % 40, "
               "1 + SEQUENCIAL_ITEM_ENTRADA % 30, VALOR_TOTAL * 0.6 FROM \"ZORVA_MAT.ITEM_ENTRADA\"");
    // The NULL asset and cost object make the outer joins find nothing and lead to the 'SEM OBJETO
    // DE CUSTO' branch. The shares 0.6 and 0.4 add up to the item line: the second line's 21.00
    // splits into 12.60 and 8.40.
    Native(db, "INSERT INTO \"ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA\" SELECT SEQUENCIAL_NOTA_ENTRADA, "
               "CODIGO_ALMOXARIFADO, "
               "CODIGO_MATERIAL, NULL, NULL, 1 + SEQUENCIAL_NOTA_ENTRADA % 30, VALOR_TOTAL * 0.4 "
               "FROM \"ZORVA_MAT.ITEM_ENTRADA\"");
    // Cost objects 1..40 (every fifth without a description), commitments 1..30, assets 1..50
    // (every third without a description).
    Native(db, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 50) "
               "INSERT INTO \"ZORVA_GER.OBJETO_CUSTO\" SELECT i, CASE WHEN i % 5 = 0 THEN NULL ELSE 'OBJETO "
               "' || i END "
               "FROM k WHERE i <= 40");
    // The ids 1 to 30 cover every 1 + x % 30 used in the cost lines, so the inner join on this
    // table drops none of them.
    Native(db, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 30) "
               "INSERT INTO \"ZORVA_GER.EMPENHO\" SELECT i, 'EMPENHO ' || i FROM k");
    // Asset 4 shows as 'B0004 - BEM 4', while asset 3, without a description, shows as 'B0003'
    // alone; both forms of the asset column are thus exercised.
    Native(db, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 50) "
               "INSERT INTO \"ZORVA_FIS.BEM\" SELECT i, 'B' || printf('%04d', i), "
               "CASE WHEN i % 3 = 0 THEN NULL ELSE 'BEM ' || i END FROM k");
    Native(db, "COMMIT");
    // Gathers statistics for SQLite's query planner, so it has to come after the rows are in. Both
    // sides work on this one database and plan with the same figures.
    Native(db, "ANALYZE");
}

} // namespace

int main(int argc, char** argv)
{
    int invoices = 2000, iterations = 20000, rounds = 5, inserts = 50000;
    // Options are read as flag and value pairs. atoi turns text that is no number into 0, which
    // the check below rejects for all but --inserts, where 0 or less switches the insert rounds
    // off.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--invoices"))
            invoices = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--iterations"))
            iterations = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--inserts"))
            inserts = std::atoi(argv[i + 1]);
    }
    if (invoices < 1 || iterations < 1 || rounds < 1) {
        std::fprintf(stderr,
                     "usage: dialect_bench [--invoices N] [--iterations N] [--rounds R] [--inserts N]\n");
        return 64;
    }
    char path[] = "/tmp/dialect_bench_XXXXXX";
    // mkstemp writes the unique name into the array itself, so path cannot be a literal. Only the
    // name is needed: the descriptor is closed at once, and SQLite accepts the empty file as a new
    // database.
    const int fd = mkstemp(path);
    if (fd < 0) return 1;
    close(fd);

    RegisterOracleEngine();
    Session session("Bench");
    Database db(&session);
    db.SetDatabaseName("Data_Base");
    db.DriverName = "ORACLE";
    db.Params.SetValue("SERVER NAME", path);
    db.Params.SetValue("USER NAME", "ZORVA");
    Connection& connection = db.GetConnection();
    // The cast holds because the driver chosen above is the embedded engine. The handle still
    // belongs to the connection, so it is valid only until db.Close() and is not closed here.
    sqlite3* native = static_cast<SqliteConnection&>(connection).Native();
    Build(connection, native, invoices);

    // The item lines in a fixed shuffled order, as the report walks invoice after invoice.
    Keys keys;
    {
        sqlite3_stmt* st = nullptr;
        // The remainder scatters the invoices but keeps each one's lines together, the same way on
        // every run. Invoices 1, 2 and 3 get 427799, 855598 and 283394, so among them 3 comes
        // first, then 1, then 2.
        sqlite3_prepare_v2(
            native,
            "SELECT SEQUENCIAL_NOTA_ENTRADA, CODIGO_MATERIAL FROM \"ZORVA_MAT.ITEM_ENTRADA\" "
            "ORDER BY (SEQUENCIAL_NOTA_ENTRADA * 2654435761) % 1000003, SEQUENCIAL_ITEM_ENTRADA",
            -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            keys.emplace_back(sqlite3_column_double(st, 0), sqlite3_column_double(st, 1));
        sqlite3_finalize(st);
    }

    std::vector<double> ours, raw, ratios;
    std::size_t checkOurs = 0, checkRaw = 0, rowsOurs = 0, rowsRaw = 0;
    // One warm-up of each side: translation, preparation and the page cache are not what we time.
    {
        // The warm-up has counters of its own, since both sides add to the same pair and the
        // result is thrown away.
        std::size_t c = 0, r = 0;
        RunQuery(db, keys, std::min(iterations, 200), c, r);
        RunRaw(native, keys, std::min(iterations, 200), c, r);
    }
    for (int r = 0; r < rounds; ++r) {
        double a, b;
        // The side that goes first alternates, so that neither always profits from what the other
        // left in the cache or suffers from a slow drift of the machine.
        if (r % 2 == 0) {
            a = RunQuery(db, keys, iterations, checkOurs, rowsOurs);
            b = RunRaw(native, keys, iterations, checkRaw, rowsRaw);
        } else {
            b = RunRaw(native, keys, iterations, checkRaw, rowsRaw);
            a = RunQuery(db, keys, iterations, checkOurs, rowsOurs);
        }
        ours.push_back(a);
        raw.push_back(b);
        // The ratio is taken within a round, between two runs close in time; the summary reports
        // the median of these ratios, which need not equal the ratio of the two medians.
        ratios.push_back(a / b);
        std::printf("round %d: query %.3f s, raw %.3f s, ratio %.2f\n", r + 1, a, b, a / b);
    }
    std::vector<double> insertRatios, insertOurs;
    for (int r = 0; inserts > 0 && r < rounds; ++r) {
        double a, b;
        // Each round gets fresh keys: with 50000 inserts the third starts at 100000. Within a
        // round both sides write the same keys, which the table accepts because it declares no
        // primary key.
        const int base = r * inserts;
        if (r % 2 == 0) {
            a = InsertQuery(db, static_cast<OracleConnection&>(connection), inserts, base);
            b = InsertRaw(native, inserts, base);
        } else {
            b = InsertRaw(native, inserts, base);
            a = InsertQuery(db, static_cast<OracleConnection&>(connection), inserts, base);
        }
        insertRatios.push_back(a / b);
        insertOurs.push_back(a);
        std::printf("insert round %d: query %.3f s, raw %.3f s, ratio %.2f\n", r + 1, a, b, a / b);
    }
    // The connection is closed before its file is removed; `native` must not be used after this.
    db.Close();
    std::remove(path);
    // Counters cover all the query rounds. If the sides differ they did not do the same work, so
    // the program fails before printing a summary.
    if (checkOurs != checkRaw || rowsOurs != rowsRaw) {
        std::fprintf(stderr, "the two sides disagree: %zu rows (checksum %zu) vs %zu rows (checksum %zu)\n",
                     rowsOurs, checkOurs, rowsRaw, checkRaw);
        return 1;
    }
    std::printf("rows per reopen: %.2f\n",
                static_cast<double>(rowsOurs) / (static_cast<double>(iterations) * rounds));
    // Converts median seconds per round into microseconds per reopen: 0.5 s over 20000 iterations
    // is 25.00.
    std::printf("dialect_ratio=%.2f ours_us=%.2f raw_us=%.2f iterations=%d rounds=%d", Median(ratios),
                Median(ours) * 1e6 / iterations, Median(raw) * 1e6 / iterations, iterations, rounds);
    // Without insert rounds the vectors are empty and Median may not be called on them.
    if (inserts > 0)
        std::printf(" insert_ratio=%.2f insert_us=%.2f inserts=%d", Median(insertRatios),
                    Median(insertOurs) * 1e6 / inserts, inserts);
    std::printf("\n");
    return 0;
}
