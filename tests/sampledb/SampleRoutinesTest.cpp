// The stored routines, the role, the password setting and the schema of an empty database.
#include "tests/sampledb/ModuleTexts.h"
#include "tests/sampledb/SampleDbFixture.h"

#include <gtest/gtest.h>

#include "platform/core/Settings.h"
#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zorva::sampledb::test {
namespace {

// Runs the sample database generator, both in process and through the command line, and checks the
// database and settings it leaves behind. EmptyDb generates a database without business rows
// before each test, which then opens the file through SampleDb and sends it Oracle-style queries,
// blocks and SET ROLE. Settings saves two environment variables, points the configuration folder
// at a temporary one and clears the password variable, so a test decides where the password comes
// from. Command builds on that fixture: the program it starts inherits the changed environment and
// reads and writes the same temporary folder.
class EmptyDb : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no test opens a database
    // in a folder that could not be created.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        file_ = Generate(dir_.filePath("empty.db").toStdString(), 0, 1, true);
    }
    // gtest builds a new fixture object for each test, so every test has its own folder, and
    // QTemporaryDir deletes it together with the database at the end.
    QTemporaryDir dir_;
    std::string file_;
};

// The table name is joined into the text because a bind parameter can stand only for a value,
// never for a name. COUNT(*) without GROUP BY always gives one row, so reading row 0 needs no
// check.
std::int64_t Count(SampleDb& db, const std::string& table)
{
    return db.Run("SELECT COUNT(*) N FROM " + table).At(0, "N").AsInteger();
}

TEST_F(EmptyDb, HoldsEveryTableWithoutBusinessRows)
{
    SampleDb db(file_);
    // Counting also proves that the table exists: a missing one raises an error instead of giving
    // zero.
    for (const char* table :
         {"ZORVA.ZORVA_SESSION", "ZORVA.CONFIG_ZORVA", "ZORVA_FIS.EMPRESA", "ZORVA_MAT.NOTA_ENTRADA",
          "ZORVA_MAT.ITEM_ENTRADA", "ZORVA_VEN.V_PROPRIEDADE_RURAL", "ZORVA_FIN.TITULO_PAGAR",
          "ZORVA_RH.FUNCIONARIO_EMPRESA", "ZORVA.MENSAGEM_ERRO", "ZORVA_MAT.ORDEM_COMPRA_ENTREGUE"})
        EXPECT_EQ(Count(db, table), 0) << table;
    // Without messages the translation hands the text back.
    EXPECT_EQ(
        db.Run("select zorva.pkg_erro.mensagem_erro(:1) mensagem from dual",
               [](Query& q) { q.ParamByName("1").SetAsString("ORA-00942: table or view does not exist"); })
            .At(0, "MENSAGEM")
            .AsString(),
        "ORA-00942: table or view does not exist");
}

// A fixture writes only the columns the module's texts name; the main report text then finds the row.
TEST_F(EmptyDb, AcceptsRowsWithOnlyTheColumnsTheTextsName)
{
    SampleDb db(file_);
    // The rows are tied together by key: note 100 names company 1, supplier 7 and category 1,
    // while the item, both orders and both titles point back to note 100. Changing one number here
    // takes the row out of the report or out of its lists.
    const char* inserts[] = {
        "INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Empresa Teste')",
        "INSERT INTO ZORVA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL, CGC) VALUES (7, 'FORNECEDOR', "
        "'1')",
        "INSERT INTO ZORVA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (9, 'MATERIAL')",
        "INSERT INTO ZORVA_MAT.ALMOXARIFADO (CODIGO_ALMOXARIFADO, NOME) VALUES (1, 'CENTRAL')",
        "INSERT INTO ZORVA_MAT.CATEGORIA_NOTA_ENTRADA (SEQUENCIAL_CATEGORIA_ENTRADA, DESCRICAO, DEVOLUCAO) "
        "VALUES (1, 'COMPRA', 0)",
        "INSERT INTO ZORVA_MAT.NOTA_ENTRADA (SEQUENCIAL_NOTA_ENTRADA, CODIGO_EMPRESA, NOTA_ENTRADA, "
        "DATA_ENTRADA, "
        "CODIGO_FORNECEDOR, SEQUENCIAL_CATEGORIA_ENTRADA, ORIGEM) VALUES (100, 1, 555, :DATA, 7, 1, 'M')",
        "INSERT INTO ZORVA_MAT.ITEM_ENTRADA (SEQUENCIAL_ITEM_ENTRADA, SEQUENCIAL_NOTA_ENTRADA, "
        "CODIGO_MATERIAL, "
        "CODIGO_ALMOXARIFADO, VALOR_TOTAL) VALUES (1, 100, 9, 1, 10)",
        "INSERT INTO ZORVA_MAT.ORDEM_COMPRA_ENTREGUE (SEQUENCIAL_NOTA_ENTRADA, NUMERO_ORDEM_COMPRA) VALUES "
        "(100, 4512)",
        "INSERT INTO ZORVA_MAT.ORDEM_COMPRA_ENTREGUE (SEQUENCIAL_NOTA_ENTRADA, NUMERO_ORDEM_COMPRA) VALUES "
        "(100, 4501)",
        "INSERT INTO ZORVA_FIN.TITULO_PAGAR (SEQUENCIAL_TITULO_PAGAR, SEQUENCIAL_NOTA_ENTRADA, "
        "DATA_VENCIMENTO) "
        "VALUES (1, 100, :DATA)",
        "INSERT INTO ZORVA_FIN.TITULO_PAGAR (SEQUENCIAL_TITULO_PAGAR, SEQUENCIAL_NOTA_ENTRADA) VALUES (2, "
        "100)",
        "INSERT INTO ZORVA.ZORVA_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*LANGUAGE', '1', 1)",
    };
    for (const char* sql : inserts)
        db.Exec(sql, [&](Query& q) {
            // Only the note and the first title contain :DATA, so the date is bound just where the
            // text has a parameter. It lies inside the February range the report is asked for
            // below.
            if (q.GetParams().Count() > 0) q.ParamByName("DATA").SetAsDate(DateTime::Encode(2024, 2, 5));
        });

    const Result r = db.Run(texts::kReportWithItems, [](Query& q) {
        q.ParamByName("data_inicial").SetAsDate(DateTime::Encode(2024, 2, 1));
        q.ParamByName("data_final").SetAsDate(DateTime::Encode(2024, 2, 29));
        // Zero leaves these four filters open: the row expected below has supplier 7, category 1,
        // note 555 and company 1, and is still found.
        for (const char* name : {"fornecedor", "categoria"})
            q.ParamByName(name).SetAsInteger(0);
        for (const char* name : {"nota", "codigo_empresa"})
            q.ParamByName(name).SetAsFloat(0);
    });
    // The note has one item, two orders and two titles. A plain join of the three would give 1 x 2
    // x 2 = 4 rows, so a single row shows that orders and titles are gathered into lists.
    ASSERT_EQ(r.Rows.size(), 1u);
    // The orders were inserted as 4512 and then 4501, so this text shows that the list is sorted
    // and does not follow the order of insertion.
    EXPECT_EQ(r.At(0, "DESC_ORDEM_COMPRA").AsString(), "4501, 4512");
    EXPECT_EQ(r.At(0, "VENCIMENTO").AsString(), "05/02/2024"); // a title without a due date adds nothing
    EXPECT_EQ(r.At(0, "CODIGO_MATERIAL").AsString(), "9");

    // In LIKE the asterisks are ordinary characters and only % is a wildcard, so the pattern
    // matches the name '*BDE*LANGUAGE' literally up to the second asterisk.
    const Result session =
        db.Run("select * from zorva.zorva_session where name like '*BDE*%' order by n_value");
    EXPECT_EQ(session.Rows.size(), 1u);
    // Oracle accepts DELETE without FROM, which SQLite does not, so this text also depends on the
    // translation.
    db.Exec("delete zorva.zorva_session where name like '*BDE*%'");
    EXPECT_EQ(Count(db, "ZORVA.ZORVA_SESSION"), 0);
}

TEST_F(EmptyDb, CurrentCompanyAndNlsBelongToEachConnection)
{
    // Both connections open the same file at the same time, so a value that leaked through the
    // database or through a global would show up in the other one.
    SampleDb first(file_, "FIRST"), second(file_, "SECOND");
    const auto current = [](SampleDb& db) {
        return db.Run("select ZORVA.PKG_ZORVA.Get_Empresa EMPRESA from dual").At(0, "EMPRESA");
    };
    // Before any SET_EMPRESA call the current company is null, not zero.
    EXPECT_TRUE(current(first).IsNull());
    first.Exec("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;",
               [](Query& q) { q.ParamByName("empresa").SetAsFloat(7); });
    // The second connection sets its value after the first. If they shared it, the first would now
    // read 2 instead of 7.
    second.Exec("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;",
                [](Query& q) { q.ParamByName("empresa").SetAsFloat(2); });
    EXPECT_EQ(current(first).AsInteger(), 7);
    EXPECT_EQ(current(second).AsInteger(), 2);
    // A company number with a fraction is refused, and the check after it shows that the failed
    // call left the earlier 7 in place.
    EXPECT_THROW(first.Exec("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;",
                            [](Query& q) { q.ParamByName("empresa").SetAsFloat(1.5); }),
                 EDatabaseError);
    EXPECT_EQ(current(first).AsInteger(), 7);

    first.Exec("BEGIN ZORVA.SET_NLS_PARAMETERS; END;");
    // The cast to a reference throws std::bad_cast if the connection is of another type, so the
    // test cannot go on with a wrong object. The map is held by reference and belongs to the
    // connection.
    auto& session = dynamic_cast<OracleConnection&>(first.Db().GetConnection()).SessionValues();
    EXPECT_EQ(session.at(kSessionNlsDateFormat).AsString(), "DD/MM/YYYY");
    EXPECT_EQ(session.at(kSessionNlsNumericCharacters).AsString(), ",.");
    // count looks for the key without creating it. The second connection never ran
    // SET_NLS_PARAMETERS, so the entry must be absent, not merely empty.
    EXPECT_EQ(dynamic_cast<OracleConnection&>(second.Db().GetConnection())
                  .SessionValues()
                  .count(kSessionNlsDateFormat),
              0u);
}

TEST_F(EmptyDb, InconsistenciesAreRecordedOnceAndCleared)
{
    SampleDb db(file_);
    const char* add =
        "BEGIN ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia(:E, :D, :C, 'NFE', :DOC, "
        ":DESCR); END;";
    // The two calls differ in :C (1001 and 1002) and in the document (4501 and 4502), so they are
    // two separate inconsistencies and both must be listed.
    for (int i = 1; i <= 2; ++i)
        db.Exec(add, [&](Query& q) {
            q.ParamByName("E").SetAsInteger(1);
            q.ParamByName("D").SetAsDate(DateTime::Encode(2024, 3, 5));
            q.ParamByName("C").SetAsInteger(1000 + i);
            q.ParamByName("DOC").SetAsString(std::to_string(4500 + i));
            q.ParamByName("DESCR").SetAsString("Conta contábil não informada para o CFOP 1102");
        });
    const char* record = "BEGIN  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;";
    db.Exec(record);
    db.Exec(record); // a second call must not list them twice
    const Result list =
        db.Run("select i.*,\n       substr(i.descricao_erro, 1, 250) descricao\n"
               "  from zorva_fis.inconsistencia_contabilizacao i\norder by i.data,\n         i.especie\n ");
    ASSERT_EQ(list.Rows.size(), 2u);
    EXPECT_EQ(list.At(0, "DATA").AsDateTime(), DateTime::Encode(2024, 3, 5));
    EXPECT_EQ(list.At(1, "DOCUMENTO").AsString(), "4502");
    // The text is shorter than 250 characters, so substr returns it whole, and its accented
    // letters must come back unchanged.
    EXPECT_EQ(list.At(0, "DESCRICAO").AsString(), "Conta contábil não informada para o CFOP 1102");

    // The block clears the pending entries through the routine and deletes the stored rows itself.
    // The record call after it shows whether any pending entry survived, since that would bring a
    // row back.
    db.Exec("BEGIN  ZORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
            "ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    EXPECT_EQ(Count(db, "ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
    db.Exec(record); // nothing left to record
    EXPECT_EQ(Count(db, "ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"), 0);
}

TEST_F(EmptyDb, RoleTakesItsPasswordAndKeepsOnlyAHash)
{
    SampleDb db(file_);
    // SET ROLE takes the password as a word of the statement, so it is joined into the text
    // instead of being bound.
    db.Exec(std::string("SET ROLE ZORVA_USER IDENTIFIED BY ") + TestRolePassword());
    // With an X in front the password is still a word that begins with a letter, so the refusal
    // concerns its value and not its syntax.
    EXPECT_THROW(db.Exec(std::string("SET ROLE ZORVA_USER IDENTIFIED BY X") + TestRolePassword()),
                 EDatabaseError);
    // The file is read as raw bytes instead of being queried, so a copy of the password in any
    // table or page would be found.
    QFile file(QString::fromStdString(file_));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains(TestRolePassword()));
    // Comparing in small letters also catches a copy that was stored in another case.
    EXPECT_FALSE(bytes.toLower().contains(QByteArray(TestRolePassword()).toLower()));
}

// Settings and failures of the generator itself.
class Settings : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so both old values are saved before anything
    // is changed and TearDown puts them back for the tests that follow.
    void SetUp() override
    {
        for (const char* name : {"ZORVA_ROLE_PASSWORD", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            // nullopt marks a variable that was not set, which differs from one set to an empty
            // text: TearDown removes the first and restores the second.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        unsetenv("ZORVA_ROLE_PASSWORD");
        // With the configuration folder moved here, the settings file of the user who runs the
        // tests is neither read nor overwritten.
        setenv("XDG_CONFIG_HOME", dir_.path().toUtf8().constData(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, v] : saved_)
            v ? setenv(name.c_str(), v->c_str(), 1) : unsetenv(name.c_str());
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before the next call reads it.
    void WriteConf(const std::string& text)
    {
        std::filesystem::create_directories(dir_.path().toStdString() + "/zorva");
        std::ofstream(dir_.path().toStdString() + "/zorva/zorva.conf") << text;
    }
    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Settings, PasswordComesFromTheEnvironmentBeforeTheFile)
{
    // With neither the variable nor a file present, the setting is an empty text and not an error.
    EXPECT_EQ(RolePasswordSetting(), "");
    // The value for the file carries an extra F, so the two differ and each check can tell which
    // source answered.
    const std::string fromFile = std::string(TestRolePassword()) + "F", fromEnvironment = TestRolePassword();
    // The comment line, the foreign key and the blanks around the equals sign must all be passed
    // over to reach the bare value.
    WriteConf("# zorva\nserver_name=x\nrole_password = " + fromFile + "\n");
    EXPECT_EQ(RolePasswordSetting(), fromFile);
    setenv("ZORVA_ROLE_PASSWORD", fromEnvironment.c_str(), 1);
    EXPECT_EQ(RolePasswordSetting(), fromEnvironment);
}

TEST_F(Settings, RefusesMissingOrUnusablePasswordsAndBadCountsWithoutLeavingAFile)
{
    const std::string out = dir_.filePath("x.db").toStdString();
    SampleOptions options;
    options.OutFile = out;
    options.Invoices = 3;
    // Turns the outcome of a run into text, with "no error" for success. The options are captured
    // by reference, so each change made below applies to the next call.
    const auto message = [&]() -> std::string {
        try {
            CreateSampleDatabase(options);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "no error";
    };
    // No source supplies a password at this point, and the message has to name the variable that
    // would.
    EXPECT_NE(message().find("ZORVA_ROLE_PASSWORD"), std::string::npos);
    // The module names the password unquoted in SET ROLE: it must read as an identifier.
    for (const char* unusable :
         {"with space", "1BEGINSWITHADIGIT", "QUOTE'D", "A234567890123456789012345678901"}) {
        // The last candidate has 31 characters, one more than Oracle's classic limit of 30 for an
        // identifier; the others break the rule by a blank, a leading digit and a quote.
        options.RolePassword = unusable;
        EXPECT_NE(message().find("begin with a letter"), std::string::npos) << unusable;
    }
    // A usable password goes in first, so that the next refusal can only concern the count.
    options.RolePassword = TestRolePassword();
    options.Invoices = -1;
    EXPECT_NE(message().find("invoice count"), std::string::npos);
    options.Invoices = 3;
    options.OutFile = dir_.filePath("missing/folder/x.db").toStdString();
    EXPECT_NE(message(), "no error");
    // This path was the target of the six refused runs above: one without a password, four with
    // unusable ones and one with a negative count.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(options.OutFile + ".partial"));
}

// The command line, as scripts call it.
class Command : public Settings {
protected:
    // Runs the program and returns its exit code, or -1 if it did not start, crashed or took
    // longer than two minutes, so such a failure cannot pass for an expected code. On a timeout
    // out and err keep their old contents.
    int Zorva(const QStringList& args, QString* out = nullptr, QString* err = nullptr)
    {
        // The build puts every executable in one folder.
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + "/zorva", args);
        if (!p.waitForFinished(120000)) return -1;
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

TEST_F(Command, AFirstRunWithoutAPasswordStoresAStrongOneInThePrivateSettingsFile)
{
    const QString out = dir_.filePath("first.db");
    const std::string folder = dir_.path().toStdString() + "/zorva", conf = folder + "/zorva.conf";
    QString text, err;
    // SetUp removed the password variable and the settings folder is empty, so the program has to
    // make up a password by itself.
    ASSERT_EQ(Zorva({"sample-db", "--out", out, "--invoices", "2"}, &text, &err), 0) << err.toStdString();
    const std::string password = zorva::SettingInText(
        [&] {
            std::ifstream file(conf);
            return std::string(std::istreambuf_iterator<char>(file), {});
        }(),
        "role_password");
    EXPECT_TRUE(zorva::IsValidRolePassword(password)) << password;
    // 30 characters is the longest password the identifier rule allows.
    EXPECT_EQ(password.size(), 30u);
    // One line says where it went; the password itself is printed nowhere.
    EXPECT_TRUE(text.contains(QString::fromStdString("stored in " + conf + "\n"))) << text.toStdString();
    // Both streams are joined, so the password may appear neither in the normal output nor among
    // the errors.
    EXPECT_FALSE((text + err).contains(QString::fromStdString(password)));
    namespace fs = std::filesystem;
    // The mask drops the set-id and sticky bits; what remains must be exactly 0600 for the file
    // and 0700 for its folder.
    EXPECT_EQ(fs::status(conf).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // The stored password opens the role, and a second run keeps it.
    const QString enable = QString::fromStdString("SET ROLE ZORVA_USER IDENTIFIED BY " + password);
    EXPECT_EQ(Zorva({"sql", "--db", out, enable}, &text, &err), 0) << err.toStdString();
    ASSERT_EQ(Zorva({"sample-db", "--out", dir_.filePath("second.db"), "--invoices", "2"}, &text, &err), 0);
    EXPECT_FALSE(text.contains("stored in"));
    // The statement still holds the password of the first run, so success here means the second
    // database was given the same one.
    EXPECT_EQ(Zorva({"sql", "--db", dir_.filePath("second.db"), enable}, &text, &err), 0)
        << err.toStdString();
}

TEST_F(Command, SampleDbWritesADatabaseThatZorvaSqlReads)
{
    const QString out = dir_.filePath("cli.db");
    QString text, err;
    // With the variable set, these runs have no need to make up and store a password.
    setenv("ZORVA_ROLE_PASSWORD", TestRolePassword(), 1);
    // Exit code 64 answers arguments that cannot be used: here no output file, then a count
    // written as a word, then a negative seed.
    EXPECT_EQ(Zorva({"sample-db", "--invoices", "5"}), 64);
    EXPECT_EQ(Zorva({"sample-db", "--out", out, "--invoices", "five"}), 64);
    EXPECT_EQ(Zorva({"sample-db", "--out", out, "--seed", "-3"}), 64);
    EXPECT_EQ(Zorva({"sample-db", "--out", out, "--invoices", "5", "--seed", "42"}, &text, &err), 0)
        << err.toStdString();
    EXPECT_TRUE(text.contains("5 invoices"));
    EXPECT_EQ(Zorva({"sql", "--db", out, "select count(*) N from zorva_mat.nota_entrada"}, &text, &err), 0)
        << err.toStdString();
    // The whole output is compared, so a heading line and the value are all the command may print
    // there.
    EXPECT_EQ(text, "N\n5\n");
}

} // namespace
} // namespace zorva::sampledb::test
