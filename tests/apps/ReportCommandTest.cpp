// zorva report as a scheduled job runs it: exit status, messages, and what is left on disk. Each
// case starts the real executable (which loads the real module) on a small sample database.
#include "../sampledb/SampleDbFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace zorva::sampledb::test;

// A status of -1 means the command gave no exit code: it did not start, ran past the time limit or
// crashed. The tests expect 0, 1, 2 or 64, so such a run cannot pass for an expected result.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// One folder and one sample database serve the whole suite, so a test must leave the database as
// it found it. The test that drops a table works on a copy.
class ReportCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        db = Generate(folder->filePath("sample.db").toStdString(), 40);
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder from disk with everything the tests put in
        // it.
        delete folder;
        folder = nullptr;
    }

    // The subcommand goes before the arguments, so the same helper also runs "sql". The password
    // is set in the child's environment only; this process keeps its own.
    static Outcome Zorva(const QStringList& args, const QString& command = "report")
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORVA_ROLE_PASSWORD", TestRolePassword());
        // TestMain.cpp sets this variable to "offscreen" in the test process when it is empty, and
        // the child would inherit it. Without the removal a command that depends on it would still
        // pass here.
        env.remove("QT_QPA_PLATFORM"); // the command needs no display of its own accord
        p.setProcessEnvironment(env);
        p.start(ZORVA_EXECUTABLE, QStringList{command} + args);
        Outcome run;
        // False means a failed start as well as two minutes gone by. The early return keeps status
        // -1 and empty texts, and the QProcess destructor kills a child that is still running.
        if (!p.waitForFinished(120000)) return run;
        // After a crash the exit code has no meaning, so it is replaced by -1.
        run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = p.readAllStandardOutput().toStdString();
        run.err = p.readAllStandardError().toStdString();
        return run;
    }

    // Builds a complete, valid command line and puts the extra arguments last. The order matters
    // for a case such as {"--invoice"}: the option must end the line to have no value after it.
    static QStringList Args(const QString& pdf, const QStringList& more = {})
    {
        return QStringList{
                   "--db", QString::fromStdString(db), "--from", "01/01/2024", "--to", "31/12/2024", "--pdf",
                   pdf} +
               more;
    }

    // The folder is shared by the suite, so each test takes a file name of its own; otherwise a
    // check that no PDF exists could see another test's output.
    static QString Pdf(const char* name) { return folder->filePath(name); }

    // The hidden partial files a run writes before its PDF takes its name: none is ever left.
    static QStringList PartialFiles()
    {
        // Names that begin with a dot are left out of the listing unless QDir::Hidden is given.
        // The search covers the whole shared folder, so a partial left by an earlier test fails
        // this one too.
        return QDir(folder->path()).entryList({".zorva-*"}, QDir::Files | QDir::Hidden | QDir::System);
    }

    // Static because the suite's set-up runs before any fixture object exists, and GoogleTest
    // builds a new object for each test.
    static inline QTemporaryDir* folder = nullptr;
    static inline std::string db;
};

TEST_F(ReportCommand, BadUsageExits64WithTheUsageLine)
{
    const QString pdf = Pdf("usage.pdf");
    const QString base = QString::fromStdString(db);
    // The first five cases are written out because they omit or spoil something Args() supplies.
    // 31/02/2024 has the right shape but is no real day, while 1/1/2024 lacks the leading zeros;
    // both are refused.
    const std::vector<std::pair<QStringList, std::string>> cases{
        {{}, "--from is required"},
        {{"--db", base, "--from", "01/01/2024", "--to", "31/12/2024"}, "--pdf is required"},
        {{"--from", "01/01/2024", "--to", "31/12/2024", "--pdf", pdf}, "--db is required"},
        {{"--db", base, "--from", "31/02/2024", "--to", "31/12/2024", "--pdf", pdf},
         "--from takes a date DD/MM/YYYY"},
        {{"--db", base, "--from", "1/1/2024", "--to", "31/12/2024", "--pdf", pdf}, "--from takes a date"},
        {Args(pdf, {"--company", "um"}), "--company takes a whole number"},
        {Args(pdf, {"--supplier", "-3"}), "--supplier takes a whole number"},
        {Args(pdf, {"--invoice"}), "--invoice needs a value"},
        {Args(pdf, {"--landscape"}), "unknown option --landscape"},
        {Args(pdf, {"extra"}), "unexpected argument extra"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome run = Zorva(args);
        EXPECT_EQ(run.status, 64) << args.join(' ').toStdString();
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("zorva report --db DATABASE --from DD/MM/YYYY"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportCommand, AMissingDatabaseIsAnErrorAndNeverANewFile)
{
    const QString missing = folder->filePath("missing.db");
    const QString pdf = Pdf("missing.pdf");
    const Outcome run = Zorva({"--db", missing, "--from", "01/01/2024", "--to", "31/12/2024", "--pdf", pdf});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Database file not found: " + missing.toStdString()), std::string::npos)
        << run.err;
    // Opening a database in a mode that creates it would leave a new file at a mistyped path, so
    // the path is checked as well as the message.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(PartialFiles(), QStringList());
}

TEST_F(ReportCommand, AnOutputItCannotWriteIsAnErrorBeforeAnythingRuns)
{
    Outcome run = Zorva(Args(folder->filePath("no/such/folder/r.pdf")));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write into the folder"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(no such folder)"), std::string::npos) << run.err;
    // Here the output path is an existing folder, a different refusal from the missing parent
    // folder above.
    run = Zorva(Args(folder->path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is a folder"), std::string::npos) << run.err;
}

TEST_F(ReportCommand, ADatabaseErrorPrintsTheServersTranslationThenTheTechnicalText)
{
    const QString broken = folder->filePath("broken.db");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(db), broken));
    // The drop must succeed, or the report would not meet the missing table that the rest of the
    // test is about.
    ASSERT_EQ(Zorva({"--db", broken, "DROP TABLE ZORVA_FIS.EMPRESA"}, "sql").status, 0);
    const QString pdf = Pdf("broken.pdf");
    const Outcome run = Zorva({"--db", broken, "--from", "01/01/2024", "--to", "31/12/2024", "--pdf", pdf});
    EXPECT_EQ(run.status, 1);
    // The message the sample database's zorva.pkg_erro.mensagem_erro gives for ORA-00942, then the raw text.
    EXPECT_NE(run.err.find("zorva report: Tabela ou visão inexistente, ou sem permissão de acesso.\n"
                           "ORA-00942: table or view does not exist"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(QFile::exists(pdf));
}

// Each refusal of the run: its own message on stderr, exit 2, no PDF, and an existing OUT untouched.
TEST_F(ReportCommand, TheRunsRefusalsExit2WithItsMessageAndLeaveTheOutputAlone)
{
    const QString pdf = Pdf("refused.pdf");
    const QString base = QString::fromStdString(db);
    {
        // The inner block closes the file, which flushes it, before the command looks at it.
        QFile previous(pdf);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("%PDF-1.4 last month's report");
    }
    // These arguments are all well formed, so they get past the usage check and its exit 64. For
    // example, 10/03/2024 and 09/03/2024 are both real dates, but in the wrong order.
    const std::vector<std::pair<QStringList, std::string>> cases{
        {{"--db", base, "--from", "10/03/2024", "--to", "09/03/2024", "--pdf", pdf},
         "Período inicial não pode ser maior que o final"},
        {Args(pdf, {"--supplier", "999999"}), "Fornecedor inexistente !"},
        {Args(pdf, {"--invoice", "999999999"}), "Nota inexistente !"},
        {Args(pdf, {"--category", "9"}), "Categoria inexistente !"},
        {Args(pdf, {"--company", "99"}), "Company 99 is not in the report window's list of companies"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome run = Zorva(args);
        EXPECT_EQ(run.status, 2) << message << "\n" << run.err;
        EXPECT_NE(run.err.find("zorva report: " + message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(PartialFiles(), QStringList());
        QFile kept(pdf);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "%PDF-1.4 last month's report");
    }
}

TEST_F(ReportCommand, TheWholePeriodGivesAPdfWithTheFirstInvoicesSupplier)
{
    SampleDb sample(db);
    // The supplier of the invoice with the lowest sequence number is expected on page one, so the
    // name is read from the data and not written into the test.
    const Result first =
        sample.Run("select f.razao_social from zorva_mat.nota_entrada n, zorva_mat.fornecedor f "
                   "where f.codigo_fornecedor = n.codigo_fornecedor "
                   "order by n.sequencial_nota_entrada");
    // Fatal, because the next line indexes the first row.
    ASSERT_FALSE(first.Rows.empty());
    const std::string supplier = first.Rows[0][0].AsString();

    const QString pdf = Pdf("whole.pdf");
    {
        // An older PDF stands at the output here too, but a successful run must replace it.
        QFile previous(pdf);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("%PDF-1.4 last month's report");
    }
    const Outcome run = Zorva(Args(pdf));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PartialFiles(), QStringList());
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    // Takes the text after "Pages:" up to the line end and trims it: "Pages:   3" gives "3". The
    // command's own count is thus compared with that of a separate tool.
    const std::string pages = QString::fromUtf8(info.readAllStandardOutput())
                                  .section(QStringLiteral("Pages:"), 1)
                                  .section('\n', 0, 0)
                                  .trimmed()
                                  .toStdString();
    EXPECT_EQ(run.out, pdf.toStdString() + ": " + pages + " pages\n");
    QProcess text;
    // Extracts page one alone, so a supplier name found only on a later page does not count.
    text.start("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const std::string page1 = QString::fromUtf8(text.readAllStandardOutput()).toStdString();
    EXPECT_NE(page1.find("Conferência Notas Entrada"), std::string::npos) << page1;
    EXPECT_NE(page1.find(supplier), std::string::npos) << supplier << " not in\n" << page1;
    EXPECT_NE(page1.find("01/01/2024 a 31/12/2024"), std::string::npos) << page1;
}

} // namespace
