/*
 * Runs the query layer from parameter parsing up to snapshots, mostly against a three-row table
 * named item that SetUp builds afresh for each case. A case names the database, sets the SQL text,
 * gives values to the parameters the text declares and then calls Open or ExecSQL; that order
 * matters, because parameters come from the text and Open refuses one without a value. Expected
 * results are worked out from the rows inserted in SetUp, and differences between drivers are
 * taken from the fixture's driver traits. The later cases go below Query to prepared statements
 * and connections.
 */
#include "DbFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/db/SqlParams.h"

#include <QFileInfo>

using namespace zorva;
using zorva::test::ContractFixture;

TEST(SqlParams, FindsNamesOutsideLiteralsAndComments)
{
    // A name is listed once, in its first spelling, whatever the case of later uses. The colons of
    // "::" and ":=" start no parameter, a doubled quote stays inside its literal, and a literal
    // that never ends swallows the rest of the text.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"select * from t where a = :x and b = :X or c = :x", {"x"}},
        {"select ':no' , \"col:no\" from t -- :no\n where a = :yes /* :no */", {"yes"}},
        {"select 'it''s :no' from t where a = :1", {"1"}},
        {"begin x := :v; end;", {"v"}},
        {"select a::text, :Empresa, :empresa from t", {"Empresa"}},
        {"select 'unterminated :no", {}},
        {"where a = :a and b = :b_2", {"a", "b_2"}},
    };
    for (const auto& [sql, names] : cases)
        EXPECT_EQ(ParseParamNames(sql), names) << sql;
}

// The access layer over each driver: the same cases, the drivers' differences declared in
// DriverTraits (DbFixture.h).
class QueryTest : public ContractFixture {
protected:
    void SetUp() override
    {
        ContractFixture::SetUp();
        // GTEST_SKIP returns only from the function it stands in, so the base SetUp comes back
        // normally when there is no server. Without this test the inserts below would still run.
        if (IsSkipped()) return;
        Exec("create table item(id integer primary key, name text, price numeric, born date, photo blob)");
        // The three rows differ on purpose of the cases below: only row 1 has a time of day and a
        // photo, row 2 has no price, and row 3 has no birth date.
        Exec("insert into item values (1, 'alpha', 10.5, '2024-01-31 14:30:00', null)");
        Exec("insert into item values (2, 'beta', null, '2024-02-01 00:00:00', null)");
        Exec("insert into item values (3, 'gamma', 1234567.5, null, null)");
        // A blob literal is written differently in each dialect; a bound one is not.
        Query photo(&session);
        photo.SetDatabaseName("Data_Base");
        photo.SQL().Add("update item set photo = :b where id = 1");
        photo.ParamByName("b").SetAsBlob({'B', 'M'});
        photo.ExecSQL();
    }

    // A member of the derived class, so it is destroyed before the fixture's session and database
    // that it refers to.
    Query q{&session};
};

INSTANTIATE_TEST_SUITE_P(Drivers, QueryTest,
                         ::testing::Values(test::kSqliteTraits, test::kOracleTraits, test::kPgTraits),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(QueryTest, ANameUsedThreeTimesTakesOneValue)
{
    q.SetDatabaseName("data_base"); // database names match without regard to case
    // Each of the three conditions matches a different row when k is 3, so a count below 3 would
    // show a use of the name that missed the value.
    q.SQL().Add("select count(*) as n from item where id = :k or id + 1 = :K or id + 2 = :k");
    EXPECT_EQ(q.GetParams().Count(), 1);
    q.ParamByName("k").SetAsInteger(3);
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 3); // ids 3, 2 and 1
}

TEST_P(QueryTest, ParameterErrors)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select name from item where id = :1");
    try {
        q.ParamByName("id");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Parameter 'id' not found");
    }
    EXPECT_THROW(q.Open(), EDatabaseError); // no value for :1
    // "1" is the parameter's name, not a position. The text "2" still matches the integer key, and
    // the failed Open above has not spoiled the query.
    q.ParamByName("1").SetAsString("2");
    q.Open();
    EXPECT_EQ(q.FieldByName("name").AsString(), "beta");
}

TEST_P(QueryTest, ChangingTheTextKeepsValuesOfNamesThatStay)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select name from item where id = :id");
    q.ParamByName("id").SetAsInteger(1);
    q.Open();
    // The value 1 given to :id carries over to :ID, so only the new name, flag, needs a value
    // before the next Open.
    q.SQL().Set(0, "select name from item where id = :ID and :flag = 1");
    EXPECT_FALSE(q.Active());
    q.ParamByName("flag").SetAsInteger(1);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "alpha");
}

TEST_P(QueryTest, ReadsAndBindsEveryKind)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().SetText(
        "select id, name, price, born, photo from item where born >= :d or price = :p or name = :n "
        "or photo = :b or id = :i order by id");
    q.ParamByName("d").SetAsDate(DateTime::Encode(2024, 2, 1, 18, 0)); // a date binds without its time
    q.ParamByName("p").SetAsFloat(1234567.5);
    q.ParamByName("n").SetAsString("nobody");
    q.ParamByName("b").SetAsBlob({'B', 'M'});
    // A cleared parameter counts as given, so Open accepts it and binds NULL; "id = NULL" is true
    // for no row.
    q.ParamByName("i").Clear();
    q.Open();
    // Row 1 matches by photo, row 2 by date and row 3 by price; the name and the cleared id match
    // nothing. Row 2 is born at midnight on 1 February, so it would be lost if d kept its 18:00.
    ASSERT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q.FieldByName("ID").DataType(), FieldType::Integer);
    EXPECT_EQ(q.FieldByName("BORN").DataType(), FieldType::DateTime);
    EXPECT_EQ(q.FieldByName("born").AsDateTime(), DateTime::Encode(2024, 1, 31, 14, 30));
    EXPECT_EQ(q.FieldByName("photo").AsBytes(), (Bytes{'B', 'M'}));
    EXPECT_DOUBLE_EQ(q.FieldByName("price").AsFloat(), 10.5);
    q.Next();
    EXPECT_TRUE(q.FieldByName("price").IsNull());
    EXPECT_EQ(q.FieldByName("price").AsString(), "");
    EXPECT_EQ(q.FieldByName("born").AsDateTime(), DateTime::Encode(2024, 2, 1));
    q.Next();
    EXPECT_TRUE(q.FieldByName("born").IsNull());
    // The cursor is on row 3, whose name is "gamma": text that is no number raises instead of
    // reading as 0.
    EXPECT_THROW(q.FieldByName("name").AsInteger(), EConvertError);
    EXPECT_THROW(q.FieldByName("nope"), EDatabaseError);
}

TEST_P(QueryTest, NavigationAndBookmarks)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select id from item order by id");
    q.Open();
    EXPECT_TRUE(q.Bof());
    EXPECT_FALSE(q.Eof());
    std::vector<std::int64_t> seen;
    for (; !q.Eof(); q.Next())
        seen.push_back(q.Fields(0).AsInteger());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(q.Fields(0).AsInteger(), 3); // stays on the last row
    // Eof is set while the cursor still stands on row 3, so one step back gives row 2 and not row
    // 3 again.
    q.Prior();
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
    const Bookmark mark = q.GetBookmark();
    q.First();
    EXPECT_EQ(q.RecNo(), 1);
    q.GotoBookmark(mark);
    EXPECT_EQ(q.Fields(0).AsInteger(), 2);
    q.Last();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsInteger(), 3);
    // From row 3 only two steps back exist, so the result is the distance really moved, and Bof is
    // set because the move was cut short.
    EXPECT_EQ(q.MoveBy(-5), -2);
    EXPECT_TRUE(q.Bof());
    // A bookmark outside the three rows raises and is not clamped to the nearest row.
    EXPECT_THROW(q.GotoBookmark(10), EDatabaseError);
}

TEST_P(QueryTest, UniDirectionalHoldsOnlyTheRowsNearTheCursor)
{
    Exec("create table seq(n integer)");
    Query fill(&session);
    fill.SetDatabaseName("Data_Base");
    fill.SQL().Add("insert into seq values (:n)");
    for (int n = 1; n <= 500; ++n) {
        fill.ParamByName("n").SetAsInteger(n);
        fill.ExecSQL();
    }
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select n from seq order by n");
    q.UniDirectional = true;
    q.Open();
    std::int64_t sum = 0;
    int maxHeld = 0;
    for (; !q.Eof(); q.Next()) {
        sum += q.Fields(0).AsInteger();
        // Sampled at every row, since the limit has to hold throughout the pass and not just at
        // its end.
        maxHeld = std::max(maxHeld, q.RowsHeld());
        if (q.RecNo() == 250) {
            // A group break looks one row ahead and steps back.
            const Bookmark here = q.GetBookmark();
            q.Next();
            EXPECT_EQ(q.Fields(0).AsInteger(), 251);
            q.GotoBookmark(here);
            EXPECT_EQ(q.Fields(0).AsInteger(), 250);
            q.Prior();
            EXPECT_EQ(q.Fields(0).AsInteger(), 249);
            // Back on row 250, so the loop's own Next goes on to 251 and the sum still takes each
            // row exactly once.
            q.Next();
        }
    }
    EXPECT_EQ(sum, 500 * 501 / 2);
    // The rows kept behind the cursor plus the current one.
    EXPECT_LE(maxHeld, Query::kLookBehind + 1);
    EXPECT_EQ(q.Fields(0).AsInteger(), 500);
    EXPECT_THROW(q.GotoBookmark(10), EDatabaseError); // let go
    EXPECT_FALSE(q.BookmarkValid(10));
    // One step further back than the rows kept, so the move is refused instead of stopping short.
    EXPECT_THROW(q.MoveBy(-Query::kLookBehind - 1), EDatabaseError);
    q.First(); // reads the result again
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    // The count covers the whole result even though only a window of its rows is in memory.
    EXPECT_EQ(q.RecordCount(), 500);
    q.Last();
    EXPECT_EQ(q.Fields(0).AsInteger(), 500);
    EXPECT_LE(q.RowsHeld(), Query::kLookBehind + 1);

    // Without it every row stays.
    q.Close();
    q.UniDirectional = false;
    q.Open();
    q.Last();
    EXPECT_EQ(q.RowsHeld(), 500);
    q.GotoBookmark(10);
    // Bookmarks count from zero, so 10 is the eleventh row.
    EXPECT_EQ(q.Fields(0).AsInteger(), 11);
}

TEST_P(QueryTest, EmptyResultAndReopen)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select id from item where id > :k");
    // Ids run from 1 to 3, so k rows drop out: 0 leaves three rows, 2 leaves one, 5 and 9 leave
    // none. Empty and filled results alternate, which would expose rows left over from the
    // previous Open, and the final 9 leaves the query empty for the checks after the loop.
    for (int k : {5, 0, 2, 9}) {
        q.Close();
        q.ParamByName("k").SetAsInteger(k);
        q.Open();
        EXPECT_EQ(q.IsEmpty(), k >= 3) << k;
        EXPECT_EQ(q.RecordCount(), k >= 3 ? 0 : 3 - k);
    }
    EXPECT_TRUE(q.Eof());
    // With no current row a field reads as null and does not raise.
    EXPECT_TRUE(q.Fields(0).IsNull());
}

TEST_P(QueryTest, DisplayFormatsSurviveReopen)
{
    // This changes shared defaults that outlive the case, which is why its last line assigns plain
    // settings again.
    DefaultFormatSettings() = FormatSettings::PtBR();
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select price, born from item where id = :id");
    q.ParamByName("id").SetAsInteger(3);
    q.Open();
    // The pattern is written with a comma for grouping and a point for decimals; the settings
    // decide what is shown, so 1234567.5 comes out as 1.234.567,50.
    q.FieldByName("price").DisplayFormat = "#,0.00;(#,0.00)";
    EXPECT_EQ(q.FieldByName("price").DisplayText(), "1.234.567,50");
    q.Close();
    q.ParamByName("id").SetAsInteger(1);
    q.Open();
    // The format set on the earlier result still applies after Close, a new parameter value and
    // Open, now to row 1's 10.5.
    EXPECT_EQ(q.FieldByName("price").DisplayText(), "10,50");
    EXPECT_EQ(q.FieldByName("born").DisplayText(), "31/01/2024 14:30:00");
    q.FieldByName("born").DisplayFormat = "dd/mm/yyyy";
    EXPECT_EQ(q.FieldByName("born").DisplayText(), "31/01/2024");
    DefaultFormatSettings() = FormatSettings();
}

TEST_P(QueryTest, CachedEditsAreSeenButNeverWritten)
{
    q.SetDatabaseName("Data_Base");
    // sel is a constant column with no place in the table, so an edit to it can live only in the
    // query's cache.
    q.SQL().Add("select 0 as sel, id from item order by id");
    q.Open();
    EXPECT_THROW(q.Edit(), EDatabaseError); // read-only without cached updates
    q.Close();
    q.CachedUpdates = true;
    q.Open();
    EXPECT_THROW(q.Fields(0).SetAsInteger(1), EDatabaseError); // not in edit mode
    // The edit is made on row 2, so that row 1 can show afterwards that its own value was left
    // alone.
    q.Next();
    q.Edit();
    q.FieldByName("SEL").SetAsInteger(1);
    q.Post();
    q.First();
    EXPECT_EQ(q.FieldByName("sel").AsInteger(), 0);
    q.Next();
    EXPECT_EQ(q.FieldByName("sel").AsInteger(), 1);
    q.Edit();
    q.FieldByName("SEL").SetAsInteger(7);
    q.Cancel();
    // Cancel goes back to the last posted value, 1, not to the 0 that the database returned.
    EXPECT_EQ(q.FieldByName("sel").AsInteger(), 1);
    EXPECT_TRUE(q.UpdatesPending());
    q.Close();
    q.Open();
    q.Next();
    EXPECT_EQ(q.FieldByName("sel").AsInteger(), 0); // the cache went with the close

    Query check(&session);
    check.SetDatabaseName("Data_Base");
    check.SQL().Add("select count(*) from item");
    check.Open();
    EXPECT_EQ(check.Fields(0).AsInteger(), 3);
}

TEST_P(QueryTest, ExecSqlAndErrors)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("update item set name = upper(name) where id <= :k");
    q.ParamByName("k").SetAsInteger(2);
    q.ExecSQL();
    // Ids 1 and 2 satisfy "id <= 2", so two rows are reported.
    EXPECT_EQ(q.RowsAffected(), 2);
    Query bad(&session);
    bad.SetDatabaseName("Data_Base");
    bad.SQL().Add("select * from missing_table");
    EXPECT_THROW(bad.Open(), EDatabaseError);
    EXPECT_FALSE(bad.Active());
    Query nowhere(&session);
    // No database of this session has that name; SetDatabaseName accepts it and the failure comes
    // at Open.
    nowhere.SetDatabaseName("Other");
    nowhere.SQL().Add("select 1");
    EXPECT_THROW(nowhere.Open(), EDatabaseError);
}

TEST_P(QueryTest, ATextOfLengthZeroIsWhatTheDriverSaysItIs)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("update item set name = :n where id = 2");
    q.ParamByName("n").SetAsString("");
    q.ExecSQL();
    Query read(&session);
    read.SetDatabaseName("Data_Base");
    read.SQL().Add("select name from item where id = 2");
    read.Open();
    EXPECT_EQ(read.Fields(0).IsNull(), driver.EmptyStringIsNull);
    EXPECT_EQ(read.Fields(0).AsString(), "");
    // The SQL spells the column in lower case, so capitals can come only from the way the driver
    // reports unquoted names.
    EXPECT_EQ(read.Fields(0).FieldName(), driver.NamesInCapitals ? "NAME" : "name");
}

// The kind of a failure comes from the engine's code, and the code travels with the error.
TEST_P(QueryTest, ConstraintFailuresCarryTheirNativeCodes)
{
    Exec("create table lim(k integer primary key, v integer not null check (v > 0), code text unique)");
    // The row the cases collide with. Each insert below breaks a single rule: the first repeats
    // key 1, the second repeats code 'a', the third has a null v and the fourth a negative one. A
    // refused insert leaves no row, so key 2 and code 'b' can be used again.
    Exec("insert into lim values (1, 1, 'a')");
    struct Case {
        const char* sql;
        int sqliteCode; // SQLite's extended result code
        int oracleCode; // the ORA number
        const char* oracleText;
    };
    // clang-format off
    const Case cases[] = {
        {"insert into lim values (1, 2, 'b')",    1555 /* CONSTRAINT_PRIMARYKEY */, 1,    "ORA-00001: unique constraint"},
        {"insert into lim values (2, 2, 'a')",    2067 /* CONSTRAINT_UNIQUE */,     1,    "ORA-00001: unique constraint"},
        {"insert into lim values (2, null, 'b')", 1299 /* CONSTRAINT_NOTNULL */,    1400, "ORA-01400: cannot insert NULL into"},
        {"insert into lim values (3, -1, 'b')",   275  /* CONSTRAINT_CHECK */,      2290, "ORA-02290: check constraint"},
        {"select * from missing_table",           1    /* ERROR */,                 942,  "ORA-00942: table or view does not exist"},
    };
    // clang-format on
    for (const Case& c : cases) {
        try {
            Exec(c.sql);
            ADD_FAILURE() << c.sql;
        } catch (const EDatabaseError& e) {
            // SQLite's codes tell a repeated primary key (1555) from another repeated unique value
            // (2067), while the ORA number is 1 for both. The PostgreSQL driver reports ORA
            // numbers too.
            EXPECT_EQ(e.NativeCode(), driver.DatabaseErrorCodes ? c.sqliteCode : c.oracleCode) << c.sql;
            if (!driver.DatabaseErrorCodes) {
                // rfind with position 0 is a prefix test; whatever detail follows the expected
                // words is left open.
                EXPECT_EQ(e.Message().rfind(c.oracleText, 0), 0u) << e.Message();
            }
        }
    }
}

TEST_P(QueryTest, StatementsFindParametersInAnyCaseAndDetachWhenTheConnectionCloses)
{
    db.Open();
    Connection& connection = *db.Handle();
    auto st = connection.Prepare("select name from item where id = :Key or id = :other order by id");
    ASSERT_EQ(st->ParamNames().size(), 2u);
    const int key = st->ParamSlot("key");
    EXPECT_EQ(key, st->ParamSlot("KEY"));
    // The statement keeps its names in capitals: ":Key" in the text is listed as "KEY", whichever
    // spelling the lookup used.
    EXPECT_EQ(st->ParamNames().at(static_cast<size_t>(key)), "KEY");
    EXPECT_EQ(st->ParamSlot("nope"), -1);
    // Binding by slot and binding by name fill the same parameters; with 1 and 3 the statement
    // yields alpha, then gamma.
    st->BindSlot(key, Value(std::int64_t{1}));
    st->Bind("OTHER", Value(std::int64_t{3}));
    st->Execute();
    std::vector<Value> row;
    ASSERT_TRUE(st->Fetch(row));
    EXPECT_EQ(row.at(0).AsString(), "alpha");

    // A second open statement of the same text is its own.
    auto twin = connection.Prepare("select name from item where id = :Key or id = :other order by id");
    twin->Bind("key", Value(std::int64_t{2}));
    // NULL equals no id, so the twin can return only row 2.
    twin->Bind("other", Value());
    twin->Execute();
    ASSERT_TRUE(twin->Fetch(row));
    EXPECT_EQ(row.at(0).AsString(), "beta");
    // The first statement goes on from its own position to gamma, undisturbed by the values and
    // the row fetched through the twin in between.
    ASSERT_TRUE(st->Fetch(row));
    EXPECT_EQ(row.at(0).AsString(), "gamma");

    // Both statement objects outlive the connection here. They must notice that it is gone and
    // raise, whether asked to fetch or to execute.
    db.Close();
    try {
        st->Fetch(row);
        ADD_FAILURE() << "a statement of a closed connection ran";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Database connection is closed");
    }
    EXPECT_THROW(twin->Execute(), EDatabaseError);
}

// Found by the reliability probe: a lookup handed "delete from ..." deleted the rows for good. A
// read-only query refuses, before anything of it runs, every text that would change the database.
TEST_P(QueryTest, AReadOnlyQueryRefusesEveryTextThatWouldWriteBeforeItRuns)
{
    // The drivers that take Oracle's texts refuse in Oracle's words.
    const bool oracle = std::string(driver.Name) == "ORACLE" || driver.OnServer;
    std::vector<std::string> writes = {
        "insert into item (id, name) values (9, 'new')",
        "update item set name = 'changed'",
        "delete from item",
        "drop table item",
        "create table other (a numeric)",
    };
    const std::string attached = dir.filePath("attached.db").toStdString();
    if (oracle) {
        writes.insert(writes.end(), {"begin delete from item; end;", "commit", "delete item where id = 1"});
    } else {
        // These change no row of item, yet they open a transaction, reach another file or alter
        // the database's settings, so a read-only query must refuse them as well.
        writes.insert(writes.end(), {"begin", "attach database '" + attached + "' as other",
                                     "pragma user_version = 7", "pragma journal_mode = delete", "vacuum"});
    }
    // A text run with writes allowed first: its statement, kept for the next preparation, is refused too.
    Exec("delete from item where id = 99");
    // No row has id 99, so the run with writes allowed leaves the three rows intact for the
    // comparison at the end.
    writes.push_back("delete from item where id = 99");

    q.SetDatabaseName("Data_Base");
    q.ReadOnly = true;
    for (const std::string& sql : writes) {
        SCOPED_TRACE(sql);
        // Opening and executing are separate ways in, and both must refuse with the same message.
        for (const bool open : {true, false}) {
            q.SQL().SetText(sql);
            try {
                open ? q.Open() : q.ExecSQL();
                ADD_FAILURE() << "ran";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), oracle ? "ORA-01456: may not perform insert/delete/update operation "
                                                "inside a READ ONLY transaction"
                                              : "attempt to write a readonly database");
            }
            EXPECT_FALSE(q.Active());
        }
    }
    // The attached file must not have come into being, which shows that the refusal came before
    // the statement had any effect.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(attached)));

    // Reads pass, and everything is as it was.
    q.SQL().SetText("select id, name from item order by id");
    q.Open();
    std::vector<std::string> names;
    for (; !q.Eof(); q.Next())
        names.push_back(q.FieldByName("name").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    q.Close();
    if (!oracle) {
        q.SQL().SetText("pragma user_version");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    }
}

// Found by the reliability probe: a report held a read lock on the database for its whole length, and
// every writer failed after 5 s. The database is opened with write-ahead logging, and a snapshot keeps
// one view of it while other connections write.
TEST_P(QueryTest, ASnapshotKeepsOneViewWhileAnotherConnectionWritesWithoutWaiting)
{
    // A server gives each reader its own view by design; this is the embedded file's write-ahead log.
    if (driver.OnServer) GTEST_SKIP() << "write-ahead logging is the embedded engine's";
    // Someone else's database is never switched; one of this system's is, when opened again.
    db.Close();
    const auto journal = [&] {
        // Both embedded drivers keep their data in a SQLite file, so a plain SqliteConnection can
        // read it whichever of them runs the case. A new connection is made on each call, because
        // opening is the moment when the journal mode may be switched.
        SqliteConnection reader(path, "READER");
        std::vector<Value> row;
        auto mode = reader.Prepare("pragma journal_mode");
        mode->Execute();
        EXPECT_TRUE(mode->Fetch(row));
        return row.empty() ? std::string() : row[0].AsString();
    };
    EXPECT_EQ(journal(), "delete");
    // The temporary connection writes the mark and is gone at the end of the statement. The next
    // opening, inside journal(), finds the mark and turns the mode from "delete" to "wal".
    SqliteConnection(path, "MARK")
        .ExecScript("pragma application_id = " + std::to_string(kSystemApplicationId));
    EXPECT_EQ(journal(), "wal");
    Connection& connection = db.GetConnection();
    q.SetDatabaseName("Data_Base");
    q.SQL().SetText("select name from item where id = 2");
    // Reopens the query each time, so the name comes from the database as the connection sees it
    // now and not from rows already held.
    const auto name = [&] {
        q.Close();
        q.Open();
        return q.Fields(0).AsString();
    };
    // A connection of its own: changes made through the one that holds the snapshot would be
    // visible to it.
    SqliteConnection writer(path, "WRITER");

    auto update = writer.Prepare("update item set name = :n where id = 2");
    // A writer kept waiting would fail after the busy wait ("database is locked").
    const auto write = [&](const char* value) {
        update->Bind("n", Value(value));
        update->Execute();
    };

    connection.BeginSnapshot();
    EXPECT_EQ(name(), "beta");
    write("first");
    EXPECT_EQ(name(), "beta");
    connection.BeginSnapshot(); // nested: the outer one counts
    // Ends only the inner snapshot. If it ended the outer one, the next read would show "second"
    // instead of "beta".
    connection.EndSnapshot();
    write("second");
    EXPECT_EQ(name(), "beta");
    connection.EndSnapshot();
    // With the outer snapshot over, the read moves straight from "beta" to the latest value;
    // "first" was never seen.
    EXPECT_EQ(name(), "second");
    q.Close();
}
