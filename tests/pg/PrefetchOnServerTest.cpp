// Runs fetched ahead (platform/pg/PgPrefetch.cpp): the module's per-invoice and per-item texts, run
// inside a snapshot with values read from the rows of a query read forward (as the report reads its
// main query), give the same columns, rows in the same order and the same errors as each run alone
// on another connection; and they cost far fewer round trips. Runs on the server ZORVA_TEST_PG
// names; skips without it.
#include "tests/pg/ModuleOnServer.h"
#include "tests/sqlite/SystemTexts.h"

#include "platform/core/Exceptions.h"
#include "platform/pg/PgDriver.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zorva {
namespace {

struct Outcome {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    for (const auto& c : o.columns)
        out << c << " | ";
    out << o.rows.size() << " rows " << o.error;
    for (const auto& row : o.rows) {
        out << "\n";
        for (const Value& v : row)
            out << (v.IsNull() ? "<null>" : v.AsString()) << " | ";
    }
    return out;
}

Outcome RunOnce(Statement& st, const std::vector<std::pair<const char*, Value>>& binds)
{
    Outcome o;
    try {
        for (const auto& [name, value] : binds)
            st.Bind(name, value);
        st.Execute();
        for (int i = 0; i < st.ColumnCount(); ++i)
            o.columns.push_back(st.Column(i).Name);
        std::vector<Value> row;
        while (st.Fetch(row))
            o.rows.push_back(row);
    } catch (const EDatabaseError& e) {
        o.error = e.what();
    }
    return o;
}

// Keys as a report meets them, 150 times over (1350 rows, three chunks of the reader): invoices with
// rows, an invoice without rows (999), NULL, an invoice that comes back, a code that is no number.
const char* const kReader = R"SQL(
SELECT CAST(k.nota AS numeric(10)) AS "SEQUENCIAL_NOTA_ENTRADA", k.material AS "CODIGO_MATERIAL",
       g AS "VOLTA"
  FROM generate_series(1, 150) g,
       (VALUES (1, 1, '10'), (2, 1, '9'), (3, 1, NULL), (4, 3, '11'), (5, 999, '10'), (6, NULL, '10'),
               (7, 2, NULL), (8, 5, 'PA-0039'), (9, 1, '10')) AS k(o, nota, material)
 ORDER BY g, k.o)SQL";

class PrefetchOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        const std::string address = test::ModuleOnServer::ServerAddress(why);
        if (address.empty()) GTEST_SKIP() << why;
        fixture =
            std::make_unique<test::ModuleOnServer>(address, "zorva_prefetch_" + std::to_string(::getpid()));
        reader = std::make_unique<PgConnection>(fixture->Address(), "", "");
        alone = std::make_unique<PgConnection>(fixture->Address(), "", "");
    }

    std::unique_ptr<test::ModuleOnServer> fixture;
    std::unique_ptr<PgConnection> reader; // reads forward inside a snapshot, its runs fetched ahead
    std::unique_ptr<PgConnection> alone;  // runs each text alone, outside any transaction
};

TEST_F(PrefetchOnServer, RunsWithValuesOfTheRowsReadGiveWhatEachRunGivesAlone)
{
    const char* const texts[] = {test::kQTributacao, test::kQNotaEntradaCusto, test::kQObjetoCustoEmpenho};
    std::vector<std::unique_ptr<Statement>> here, there;
    for (const char* text : texts) {
        here.push_back(reader->Prepare(text));
        there.push_back(alone->Prepare(text));
    }
    const std::string write = "INSERT INTO ZORVA_MAT.NOTA_ENTRADA_CUSTO VALUES (1, 700, 500, 5)";

    reader->BeginSnapshot();
    auto main = reader->PrepareNative(kReader);
    main->Execute();
    const std::uint64_t before = PgRoundTrips();
    std::uint64_t aloneTrips = 0;
    size_t runs = 0, withRows = 0, errors = 0, differ = 0;
    std::vector<Value> row;
    for (int i = 0; main->Fetch(row); ++i) {
        const Value& nota = row.at(0);
        const Value notaFloat(nota.IsNull() ? 0.0 : nota.AsFloat());
        // Runs as the report binds them; a few with a value of their own (a key that breaks the
        // pattern), the distribution with the column's own value (NULL kept).
        const std::vector<std::pair<const char*, Value>> binds[] = {
            {{"NOTA", i % 97 == 50 ? Value(2.0) : notaFloat}},
            {{"NOTA", nota}},
            {{"NOTA", notaFloat}, {"MATERIAL", row.at(1)}}};
        // A write between runs: what follows sees it.
        if (i == 700) {
            reader->Prepare(write)->Execute();
            alone->Prepare(write)->Execute();
        }
        for (size_t t = 0; t < here.size(); ++t) {
            // The distribution's query is given its text anew for each invoice, as the report does.
            if (t == 1) here[t] = reader->Prepare(texts[t]);
            const Outcome got = RunOnce(*here[t], binds[t]);
            const std::uint64_t mark = PgRoundTrips();
            const Outcome expected = RunOnce(*there[t], binds[t]);
            aloneTrips += PgRoundTrips() - mark;
            ++runs;
            withRows += expected.rows.empty() ? 0 : 1;
            errors += expected.error.empty() ? 0 : 1;
            if (got != expected && ++differ <= 3)
                ADD_FAILURE() << "row " << i << ", text " << t << ":\n got " << got << "\n expected "
                              << expected;
        }
    }
    const std::uint64_t trips = PgRoundTrips() - before - aloneTrips;
    reader->EndSnapshot();
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(runs, 1350u * 3);
    EXPECT_GT(withRows, runs / 3);
    EXPECT_EQ(errors, 150u); // the code that is no number, on both
    // Each run alone is a round trip; fetched ahead, the runs that are not misses cost none.
    EXPECT_LT(trips, runs / 4) << trips << " round trips for " << runs << " runs";
}

// A report opens its main query, then begins its snapshot when the print starts.
TEST_F(PrefetchOnServer, AQueryOpenedBeforeTheSnapshotReadsOnInsideItFromWhereItsReaderStands)
{
    auto expected = alone->PrepareNative(kReader);
    const Outcome all = RunOnce(*expected, {});
    ASSERT_EQ(all.rows.size(), 1350u);

    auto main = reader->PrepareNative(kReader);
    main->Execute();
    std::vector<std::vector<Value>> got;
    std::vector<Value> row;
    for (int i = 0; i < 2 && main->Fetch(row); ++i)
        got.push_back(row);
    reader->BeginSnapshot();
    // Rows committed from now on are not seen.
    alone->Prepare("INSERT INTO ZORVA_MAT.NOTA_ENTRADA_CUSTO VALUES (1, 700, 500, 5)")->Execute();
    auto custo = reader->Prepare(test::kQNotaEntradaCusto);
    auto fresh = alone->Prepare(test::kQNotaEntradaCusto);
    const Outcome before = RunOnce(*fresh, {{"NOTA", Value(1.0)}});
    const std::uint64_t trips = PgRoundTrips();
    size_t differ = 0;
    while (main->Fetch(row)) {
        got.push_back(row);
        const Outcome o = RunOnce(*custo, {{"NOTA", row.at(0)}});
        if (row.at(0) == Value(std::int64_t{1})) differ += o.rows.size() + 1 == before.rows.size() ? 0 : 1;
    }
    EXPECT_LT(PgRoundTrips() - trips, 100u); // read forward inside the snapshot, its runs fetched ahead
    reader->EndSnapshot();
    EXPECT_EQ(got, all.rows);
    EXPECT_EQ(differ, 0u);
}

// The snapshot is the one the query was opened in: a row deleted meanwhile is still there for the
// rest of its rows, which come as they were, none lost and none twice.
TEST_F(PrefetchOnServer, AQueryOpenedBeforeTheSnapshotGivesTheRestOfItsOwnRows)
{
    alone->RunScript(
        "CREATE TABLE zorva_prefetch_t (k int); INSERT INTO zorva_prefetch_t SELECT generate_series(1, 5)");
    auto main = reader->PrepareNative("SELECT k FROM zorva_prefetch_t ORDER BY k");
    main->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(main->Fetch(row));
    alone->RunScript("DELETE FROM zorva_prefetch_t WHERE k = 1");
    reader->BeginSnapshot();
    std::vector<std::int64_t> rest;
    while (main->Fetch(row))
        rest.push_back(row.at(0).AsInteger());
    reader->EndSnapshot();
    EXPECT_EQ(rest, (std::vector<std::int64_t>{2, 3, 4, 5}));
}

// Its next chunk is asked for while a chunk is read: a reader that stops early drops it.
TEST_F(PrefetchOnServer, AReaderThatStopsEarlyLeavesTheConnectionAsItWas)
{
    reader->BeginSnapshot();
    auto main = reader->PrepareNative(kReader);
    main->Execute();
    std::vector<Value> row;
    for (int i = 0; i < 600; ++i)
        ASSERT_TRUE(main->Fetch(row));
    main->Reset();
    const Outcome company =
        RunOnce(*reader->Prepare("SELECT RAZAO_SOCIAL FROM ZORVA_FIS.EMPRESA ORDER BY 1"), {});
    EXPECT_EQ(company.error, "");
    EXPECT_FALSE(company.rows.empty());
    // And read again, all of it.
    main->Execute();
    size_t rows = 0;
    while (main->Fetch(row))
        ++rows;
    EXPECT_EQ(rows, 1350u);
    reader->EndSnapshot();
}

TEST_F(PrefetchOnServer, ARunRepeatedInASnapshotIsAnsweredFromTheFirstUnlessItsFunctionsGiveAnotherValue)
{
    reader->RunScript("CREATE SEQUENCE zorva_prefetch_seq");
    reader->BeginSnapshot();
    const char* const company = "SELECT RAZAO_SOCIAL FROM ZORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :C";
    const Outcome first = RunOnce(*reader->Prepare(company), {{"C", Value(1.0)}});
    ASSERT_EQ(first.rows.size(), 1u);
    std::uint64_t before = PgRoundTrips();
    EXPECT_EQ(RunOnce(*reader->Prepare(company), {{"C", Value(1.0)}}), first);
    EXPECT_EQ(PgRoundTrips() - before, 0u);
    // Another value runs.
    EXPECT_NE(RunOnce(*reader->Prepare(company), {{"C", Value(2.0)}}), first);

    // A write of the snapshot's own is seen by the next run.
    reader->Prepare("UPDATE ZORVA_FIS.EMPRESA SET RAZAO_SOCIAL = 'Outra' WHERE CODIGO_EMPRESA = 1")
        ->Execute();
    const Outcome renamed = RunOnce(*reader->Prepare(company), {{"C", Value(1.0)}});
    ASSERT_EQ(renamed.rows.size(), 1u);
    EXPECT_EQ(renamed.rows[0][0].AsString(), "Outra");

    // nextval gives another value at each call, a locking read locks at each run: both run each time.
    auto next = reader->PrepareNative("SELECT nextval('zorva_prefetch_seq') AS n");
    const Outcome one = RunOnce(*next, {}), two = RunOnce(*next, {});
    ASSERT_EQ(two.rows.size(), 1u);
    EXPECT_NE(one, two);
    auto locking = reader->PrepareNative(
        "SELECT \"RAZAO_SOCIAL\" FROM \"ZORVA_FIS\".\"EMPRESA\" WHERE \"CODIGO_EMPRESA\" = 2 FOR UPDATE");
    RunOnce(*locking, {});
    before = PgRoundTrips();
    EXPECT_EQ(RunOnce(*locking, {}).rows.size(), 1u);
    EXPECT_EQ(PgRoundTrips() - before, 1u);
    reader->EndSnapshot();
}

TEST_F(PrefetchOnServer, AStatementInATransactionIsOneRoundTripAndAFailedOneIsUndoneAlone)
{
    reader->StartTransaction();
    auto update =
        reader->Prepare("UPDATE ZORVA_MAT.NOTA_ENTRADA SET FRETE = 11 WHERE SEQUENCIAL_NOTA_ENTRADA = :N");
    update->Bind("N", Value(std::int64_t{1}));
    update->Execute();
    update->Bind("N", Value(std::int64_t{2}));
    const std::uint64_t before = PgRoundTrips();
    update->Execute();
    EXPECT_EQ(PgRoundTrips() - before, 1u);
    EXPECT_EQ(update->RowsAffected(), 1);

    auto failing =
        reader->Prepare("UPDATE ZORVA_MAT.NOTA_ENTRADA SET FRETE = 1 / 0 WHERE SEQUENCIAL_NOTA_ENTRADA = 3");
    try {
        failing->Execute();
        ADD_FAILURE() << "division by zero did not fail";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("ORA-01476"), std::string::npos) << e.what();
    }
    auto read = reader->Prepare("SELECT SEQUENCIAL_NOTA_ENTRADA, FRETE FROM ZORVA_MAT.NOTA_ENTRADA WHERE "
                                "SEQUENCIAL_NOTA_ENTRADA <= 3 "
                                "ORDER BY 1");
    const Outcome kept = RunOnce(*read, {});
    reader->Commit();
    ASSERT_EQ(kept.rows.size(), 3u);
    EXPECT_EQ(kept.rows[0][1].AsFloat(), 11);
    EXPECT_EQ(kept.rows[1][1].AsFloat(), 11);
    EXPECT_NE(kept.rows[2][1].AsFloat(), 1);
}

// Opened outside a transaction, a query reads in one of its own: what the server saw when it was
// opened is what a snapshot begun while it is read sees, rows its per-row queries read included.
TEST_F(PrefetchOnServer, ASnapshotBegunWhileAQueryIsReadSeesWhatTheQuerySaw)
{
    auto custo = reader->Prepare(test::kQNotaEntradaCusto);
    const Outcome before = RunOnce(*custo, {{"NOTA", Value(1.0)}});
    auto main = reader->PrepareNative(kReader);
    const std::uint64_t trips = PgRoundTrips();
    main->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(main->Fetch(row));
    EXPECT_FALSE(reader->InTransaction()); // the query's own transaction is none of the caller's
    alone->Prepare("INSERT INTO ZORVA_MAT.NOTA_ENTRADA_CUSTO VALUES (1, 700, 500, 5)")->Execute();
    reader->BeginSnapshot();
    size_t rows = 1, differ = 0;
    while (main->Fetch(row)) {
        ++rows;
        if (row.at(0) == Value(std::int64_t{1}))
            differ += RunOnce(*custo, {{"NOTA", row.at(0)}}) == before ? 0 : 1;
    }
    reader->EndSnapshot();
    EXPECT_EQ(rows, 1350u);
    EXPECT_EQ(differ, 0u) << "a run inside the snapshot saw a row written after the query was opened";
    EXPECT_LT(PgRoundTrips() - trips, 40u); // the query ran once, its runs fetched ahead
    // Out of the snapshot, the row is there.
    EXPECT_EQ(RunOnce(*custo, {{"NOTA", Value(1.0)}}).rows.size(), before.rows.size() + 1);
}

// Read to its end, a query leaves no transaction open on the server; read in part, it yields to a
// statement of the same connection, which runs outside it (a write is committed at once), and still
// gives every row.
TEST_F(PrefetchOnServer, AQueryReadOutsideATransactionLeavesNoneOpenAndYieldsToTheNextStatement)
{
    const Outcome pid = RunOnce(*reader->PrepareNative("SELECT pg_backend_pid()"), {});
    ASSERT_EQ(pid.rows.size(), 1u);
    auto query = alone->PrepareNative("SELECT state FROM pg_stat_activity WHERE pid = " +
                                      std::to_string(pid.rows[0][0].AsInteger()));
    // The reader's session as it settles: the COMMIT it sends without waiting may not have reached
    // the server yet (the session still idle in its transaction) or be running (active). Asked
    // again for up to two seconds until it is in the state expected.
    auto state = [&](const char* expected) {
        const std::vector<std::vector<Value>> wanted{{Value(expected)}};
        Outcome o = RunOnce(*query, {});
        for (int i = 0; i < 200 && o.rows != wanted; ++i) {
            usleep(10000);
            o = RunOnce(*query, {});
        }
        return o;
    };
    auto main = reader->PrepareNative(kReader);
    main->Execute();
    std::vector<Value> row;
    size_t rows = 0;
    while (main->Fetch(row))
        ++rows;
    EXPECT_EQ(rows, 1350u);
    EXPECT_EQ(state("idle").rows, (std::vector<std::vector<Value>>{{Value("idle")}}));

    auto count = alone->Prepare("SELECT COUNT(*) FROM ZORVA_MAT.NOTA_ENTRADA_CUSTO");
    const Outcome before = RunOnce(*count, {});
    ASSERT_EQ(before.rows.size(), 1u);
    main->Execute();
    ASSERT_TRUE(main->Fetch(row));
    EXPECT_EQ(state("idle in transaction").rows,
              (std::vector<std::vector<Value>>{{Value("idle in transaction")}}));
    reader->Prepare("INSERT INTO ZORVA_MAT.NOTA_ENTRADA_CUSTO VALUES (2, 700, 500, 5)")->Execute();
    EXPECT_FALSE(reader->InTransaction());
    const Outcome after = RunOnce(*count, {});
    ASSERT_EQ(after.rows.size(), 1u) << after.error;
    EXPECT_EQ(after.rows[0][0].AsInteger(), before.rows[0][0].AsInteger() + 1); // committed at once
    rows = 1;
    while (main->Fetch(row))
        ++rows;
    EXPECT_EQ(rows, 1350u);
    EXPECT_EQ(state("idle").rows, (std::vector<std::vector<Value>>{{Value("idle")}}));

    // A failure met while it reads its rest for the next statement reaches its reader, never a
    // silent end: the 700th row divides by zero.
    auto failing = reader->PrepareNative("SELECT 1 / (g - 700) FROM generate_series(1, 1000) g");
    failing->Execute();
    ASSERT_TRUE(failing->Fetch(row));
    EXPECT_EQ(RunOnce(*count, {}).error, "");
    reader->Prepare("INSERT INTO ZORVA_MAT.NOTA_ENTRADA_CUSTO VALUES (2, 701, 500, 5)")->Execute();
    std::string error;
    try {
        while (failing->Fetch(row)) {
        }
    } catch (const EDatabaseError& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("ORA-01476"), std::string::npos) << error;
    EXPECT_EQ(RunOnce(*count, {}).rows.at(0).at(0).AsInteger(), before.rows[0][0].AsInteger() + 2);
    EXPECT_FALSE(reader->InTransaction());
}

} // namespace
} // namespace zorva
