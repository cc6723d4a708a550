// The driver "ORACLE" end to end: DDL in schemas, DML with binds, statement reuse, errors.
#include "tests/sqlite/Fixture.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

using test::OracleDb;

TEST(OracleEngine, RegistersTheDriverIdempotently)
{
    // Registering twice is deliberate: the second call must not throw, and the driver must still
    // be found, whatever the letter case of the name.
    RegisterOracleEngine();
    RegisterOracleEngine();
    EXPECT_TRUE(HasDriver("ORACLE"));
    EXPECT_TRUE(HasDriver("oracle"));
}

TEST(OracleEngine, CreatesSchemaTablesAndWritesThroughBinds)
{
    OracleDb db;
    db.Exec("CREATE TABLE ZORVA_MAT.NOTA_ENTRADA (CODIGO NUMBER(10) NOT NULL, NOME VARCHAR2(60), DATA DATE, "
            "LOGO BLOB, VALOR NUMBER(15,2), PRIMARY KEY (CODIGO))");
    db.Exec("CREATE INDEX ZORVA_MAT.IX_NOTA_NOME ON ZORVA_MAT.NOTA_ENTRADA(NOME)");
    // Prepared once and executed three times. The names given to Bind differ in case from those in
    // the text, and "1" stands for :1, so the loop also checks how names are matched. LOGO is left
    // out of the column list and stays NULL.
    auto st = db.conn->Prepare(
        "INSERT INTO ZORVA_MAT.NOTA_ENTRADA (CODIGO, NOME, DATA, VALOR) VALUES (:1, :nome, :data, :v)");
    for (int i = 1; i <= 3; ++i) {
        st->Bind("1", Value(i));
        st->Bind("NOME", Value("nota " + std::to_string(i)));
        // The bind type says that the value carries a time of day; the 14:30 is read back below
        // from the second note.
        st->Bind("data", Value(DateTime::Encode(2024, 1, i, 14, 30)), BindType::DateTime);
        st->Bind("V", Value(i * 1.5));
        st->Execute();
        // The count belongs to the latest execution: it stays 1 in each round and does not add up
        // to 3.
        EXPECT_EQ(st->RowsAffected(), 1);
    }
    auto rows = db.Rows(
        "SELECT codigo, nome, data, valor FROM ZORVA_MAT.NOTA_ENTRADA WHERE codigo >= :c ORDER BY codigo",
        {{"c", Value(2)}});
    // ASSERT rather than EXPECT, because the lines below index into the rows. With :c = 2 the
    // notes 2 and 3 remain, so rows[0] is "nota 2", dated the 2nd.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].AsString(), "nota 2");
    EXPECT_EQ(rows[0][2].Kind(), ValueKind::DateTime);
    EXPECT_EQ(rows[0][2].AsDateTime().ToIso(), "2024-01-02 14:30:00");
    // An unquoted alias is reported in upper case; a quoted one keeps its case and its blank.
    EXPECT_EQ(db.Columns("SELECT codigo, nome Apelido, data \"Quoted x\" FROM ZORVA_MAT.NOTA_ENTRADA"),
              (std::vector<std::string>{"CODIGO", "APELIDO", "Quoted x"}));
    // The plain driver sees the same file with the physical names.
    EXPECT_EQ(db.NativeInt("SELECT count(*) FROM \"ZORVA_MAT.NOTA_ENTRADA\""), 3);
    // Physical declared types: DATE reads as DateTime, NUMBER as a number.
    auto q = db.conn->Prepare("SELECT DATA, CODIGO, NOME FROM ZORVA_MAT.NOTA_ENTRADA");
    // Column types are read from a statement that was prepared but not executed, so they have to
    // come from the declared types and not from fetched values.
    EXPECT_EQ(q->Column(0).Type, FieldType::DateTime);
    EXPECT_EQ(q->Column(2).Type, FieldType::String);
}

TEST(OracleEngine, DeleteWithoutFromAndUpdate)
{
    OracleDb db;
    db.Exec("CREATE TABLE ZORVA.ZORVA_SESSION (NAME VARCHAR2(100), C_VALUE VARCHAR2(500), N_VALUE NUMBER)");
    db.Exec("INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*USER NAME', 'joao', 1)");
    // The marker stands in the middle of this name, so a pattern anchored at the start must pass
    // it over.
    db.Exec("INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('X*BDE*', 'keep', 2)");
    db.Exec("UPDATE ZORVA.ZORVA_SESSION SET C_VALUE = :v WHERE N_VALUE = :n",
            {{"v", Value("maria")}, {"n", Value(1)}});
    EXPECT_EQ(db.Rows("SELECT C_VALUE FROM ZORVA.ZORVA_SESSION WHERE N_VALUE = 1")[0][0].AsString(), "maria");
    // The asterisks are ordinary characters and just the final % is a wildcard: '*BDE*USER NAME'
    // matches and 'X*BDE*' does not, so one row goes and one stays. The statement also does
    // without FROM and is written in lower case.
    EXPECT_EQ(db.Exec("delete zorva.zorva_session where name like '*BDE*%'"), 1);
    EXPECT_EQ(db.Rows("SELECT * FROM ZORVA.ZORVA_SESSION").size(), 1u);
}

TEST(OracleEngine, WrongSchemaIsTableOrViewDoesNotExist)
{
    OracleDb db;
    // One table in one schema: the ZORVA_FIS query must fail although a table of that name exists
    // elsewhere, while the unqualified name at the end of the test resolves to this one.
    db.Exec("CREATE TABLE ZORVA_MAT.MATERIAL (CODIGO_MATERIAL NUMBER(10))");
    db.ExpectError("SELECT * FROM ZORVA_FIS.MATERIAL", "ORA-00942: table or view does not exist");
    db.ExpectError("SELECT NOPE FROM ZORVA_MAT.MATERIAL", "ORA-00904: \"NOPE\": invalid identifier");
    db.ExpectError("SELECT * FROM ZORVA_MAT.MATERIAL WHERE", "ORA-00936: missing expression");
    // The x is accepted as an alias of the table, so it is the y after it that has no place in the
    // statement.
    db.ExpectError("SELECT * FROM ZORVA_MAT.MATERIAL x y", "ORA-00933: SQL command not properly ended");
    db.ExpectError("SELECT 1 X FROM DUAL UNION ALL SELECT 1, 2 FROM DUAL",
                   "ORA-01789: query block has incorrect number of result columns");
    // Once a UNION has merged its branches, ORDER BY can refer to the select list but not to a
    // column of one branch's table.
    db.ExpectError("SELECT 1 X FROM DUAL UNION ALL SELECT 2 FROM DUAL ORDER BY DUAL.DUMMY",
                   "ORA-01785: ORDER BY item must be the number of a SELECT-list expression");
    db.ExpectError("SELECT 'a' FROM DUAL WHERE 'a' IN (SELECT 1, 2 FROM DUAL)", "ORA-00913: too many values");
    db.ExpectError("SELECT SUBSTR('a') FROM DUAL", "ORA-00938: not enough arguments for function");
    db.ExpectError("SELECT 1 FROM DUAL;SELECT 2 FROM DUAL", "ORA-00911: invalid character");
    db.ExpectError("", "ORA-00900: invalid SQL statement");
    db.ExpectError("MERGE INTO X", "ORA-00900: invalid SQL statement");
    db.ExpectError("SELECT 1 FROM", "ORA-00903: invalid table name");
    db.ExpectError("SELECT (1 FROM DUAL", "ORA-00907: missing right parenthesis");
    // DUAL is read as the alias of the 1, so the statement ends where FROM was expected.
    db.ExpectError("SELECT 1 DUAL", "ORA-00923: FROM keyword not found where expected");
    // Unqualified names resolve when exactly one schema has the table.
    EXPECT_EQ(db.Rows("SELECT * FROM MATERIAL").size(), 0u);
}

TEST(OracleEngine, MissingBindIsAnError)
{
    OracleDb db;
    // Preparing must succeed with nothing bound; the error is due at Execute, when :b still has no
    // value. FAIL returns from the test if Execute does not throw.
    auto st = db.conn->Prepare("SELECT :a + :b X FROM DUAL");
    st->Bind("A", Value(1));
    try {
        st->Execute();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ORA-01008: not all variables bound");
    }
}

} // namespace
} // namespace zorva
