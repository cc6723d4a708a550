#include "DbFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/db/SqlParams.h"

using namespace zorva;
using zorva::test::DbFixture;

TEST(SqlParams, FindsNamesOutsideLiteralsAndComments)
{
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

class QueryTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        Exec("create table item(id integer primary key, name text, price numeric, born date, photo blob)");
        Exec("insert into item values (1, 'alpha', 10.5, '2024-01-31 14:30:00', x'424d')");
        Exec("insert into item values (2, 'beta', null, '2024-02-01 00:00:00', null)");
        Exec("insert into item values (3, 'gamma', 1234567.5, null, null)");
    }

    Query q{&session};
};

TEST_F(QueryTest, ANameUsedThreeTimesTakesOneValue)
{
    q.SetDatabaseName("data_base"); // database names match without regard to case
    q.SQL().Add("select count(*) as n from item where id = :k or id + 1 = :K or id + 2 = :k");
    EXPECT_EQ(q.GetParams().Count(), 1);
    q.ParamByName("k").SetAsInteger(3);
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 3); // ids 3, 2 and 1
}

TEST_F(QueryTest, ParameterErrors)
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
    q.ParamByName("1").SetAsString("2");
    q.Open();
    EXPECT_EQ(q.FieldByName("name").AsString(), "beta");
}

TEST_F(QueryTest, ChangingTheTextKeepsValuesOfNamesThatStay)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select name from item where id = :id");
    q.ParamByName("id").SetAsInteger(1);
    q.Open();
    q.SQL().Set(0, "select name from item where id = :ID and :flag = 1");
    EXPECT_FALSE(q.Active());
    q.ParamByName("flag").SetAsInteger(1);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "alpha");
}

TEST_F(QueryTest, ReadsAndBindsEveryKind)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().SetText(
        "select id, name, price, born, photo from item where born >= :d or price = :p or name = :n "
        "or photo = :b or id = :i order by id");
    q.ParamByName("d").SetAsDate(DateTime::Encode(2024, 2, 1, 18, 0)); // a date binds without its time
    q.ParamByName("p").SetAsFloat(1234567.5);
    q.ParamByName("n").SetAsString("nobody");
    q.ParamByName("b").SetAsBlob({'B', 'M'});
    q.ParamByName("i").Clear();
    q.Open();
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
    EXPECT_THROW(q.FieldByName("name").AsInteger(), EConvertError);
    EXPECT_THROW(q.FieldByName("nope"), EDatabaseError);
}

TEST_F(QueryTest, NavigationAndBookmarks)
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
    EXPECT_EQ(q.MoveBy(-5), -2);
    EXPECT_TRUE(q.Bof());
    EXPECT_THROW(q.GotoBookmark(10), EDatabaseError);
}

TEST_F(QueryTest, UniDirectionalHoldsOnlyTheRowsNearTheCursor)
{
    Exec("create table seq(n integer)");
    Exec("with recursive c(n) as (select 1 union all select n + 1 from c where n < 500) "
         "insert into seq select n from c");
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select n from seq order by n");
    q.UniDirectional = true;
    q.Open();
    std::int64_t sum = 0;
    int maxHeld = 0;
    for (; !q.Eof(); q.Next()) {
        sum += q.Fields(0).AsInteger();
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
            q.Next();
        }
    }
    EXPECT_EQ(sum, 500 * 501 / 2);
    EXPECT_LE(maxHeld, Query::kLookBehind + 1);
    EXPECT_EQ(q.Fields(0).AsInteger(), 500);
    EXPECT_THROW(q.GotoBookmark(10), EDatabaseError); // let go
    EXPECT_FALSE(q.BookmarkValid(10));
    EXPECT_THROW(q.MoveBy(-Query::kLookBehind - 1), EDatabaseError);
    q.First(); // reads the result again
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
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
    EXPECT_EQ(q.Fields(0).AsInteger(), 11);
}

TEST_F(QueryTest, EmptyResultAndReopen)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select id from item where id > :k");
    for (int k : {5, 0, 2, 9}) {
        q.Close();
        q.ParamByName("k").SetAsInteger(k);
        q.Open();
        EXPECT_EQ(q.IsEmpty(), k >= 3) << k;
        EXPECT_EQ(q.RecordCount(), k >= 3 ? 0 : 3 - k);
    }
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.Fields(0).IsNull());
}

TEST_F(QueryTest, DisplayFormatsSurviveReopen)
{
    DefaultFormatSettings() = FormatSettings::PtBR();
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select price, born from item where id = :id");
    q.ParamByName("id").SetAsInteger(3);
    q.Open();
    q.FieldByName("price").DisplayFormat = "#,0.00;(#,0.00)";
    EXPECT_EQ(q.FieldByName("price").DisplayText(), "1.234.567,50");
    q.Close();
    q.ParamByName("id").SetAsInteger(1);
    q.Open();
    EXPECT_EQ(q.FieldByName("price").DisplayText(), "10,50");
    EXPECT_EQ(q.FieldByName("born").DisplayText(), "31/01/2024 14:30:00");
    q.FieldByName("born").DisplayFormat = "dd/mm/yyyy";
    EXPECT_EQ(q.FieldByName("born").DisplayText(), "31/01/2024");
    DefaultFormatSettings() = FormatSettings();
}

TEST_F(QueryTest, CachedEditsAreSeenButNeverWritten)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("select 0 as sel, id from item order by id");
    q.Open();
    EXPECT_THROW(q.Edit(), EDatabaseError); // read-only without cached updates
    q.Close();
    q.CachedUpdates = true;
    q.Open();
    EXPECT_THROW(q.Fields(0).SetAsInteger(1), EDatabaseError); // not in edit mode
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

TEST_F(QueryTest, ExecSqlAndErrors)
{
    q.SetDatabaseName("Data_Base");
    q.SQL().Add("update item set name = upper(name) where id <= :k");
    q.ParamByName("k").SetAsInteger(2);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 2);
    Query bad(&session);
    bad.SetDatabaseName("Data_Base");
    bad.SQL().Add("select * from missing_table");
    EXPECT_THROW(bad.Open(), EDatabaseError);
    EXPECT_FALSE(bad.Active());
    Query nowhere(&session);
    nowhere.SetDatabaseName("Other");
    nowhere.SQL().Add("select 1");
    EXPECT_THROW(nowhere.Open(), EDatabaseError);
}
