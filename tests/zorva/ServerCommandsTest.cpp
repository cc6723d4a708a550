// `zorva` run as a child process on a PostgreSQL server: --db takes a server's address wherever it
// takes a database file. The report printed from the sample on the server reads, page for page, as
// the one printed from the same sample in a file, for every filter of the window; eight reports at
// once beside a writer each print every invoice whole. A server database must carry this system's
// mark; a password never comes on the command line (libpq's password file or the user's settings
// give it) and never shows in a message; a server that cannot be reached, a refused login, a role
// without rights or a connection lost in the middle of a report is a clear error with exit status 1
// and no PDF. Runs on the server ZORVA_TEST_PG names (key=value, as scripts/pg.sh sets it), in a
// database of this test process's own; skips without it.
#include "platform/pg/PgDriver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace {

using zorva::PgConnection;

struct Outcome {
    int status = -1; // the exit code; -1 when killed by a signal or still running after the limit
    std::string out, err;
};

// The child gets a settings folder and a password file of the test's own (none unless `env` names
// one), so that nothing of the machine's user decides a login.
QProcessEnvironment Environment(const std::map<QString, QString>& env)
{
    static QTemporaryDir home;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"ZORVA_PASSWORD", "PGPASSWORD", "PGUSER", "PGHOST", "PGPORT", "PGDATABASE"})
        e.remove(name);
    e.insert("XDG_CONFIG_HOME", home.path());
    e.insert("PGPASSFILE", home.filePath("no-such-pgpass"));
    e.insert("ZORVA_ROLE_PASSWORD", "Papel2024x");
    for (const auto& [name, value] : env)
        e.insert(name, value);
    return e;
}

void Start(QProcess& p, const QStringList& args, const std::map<QString, QString>& env = {})
{
    p.setProcessEnvironment(Environment(env));
    p.start(QCoreApplication::applicationDirPath() + "/zorva", args);
    p.closeWriteChannel();
}

Outcome Finish(QProcess& p)
{
    Outcome r;
    if (!p.waitForFinished(600000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    if (p.exitStatus() == QProcess::NormalExit) r.status = p.exitCode();
    return r;
}

Outcome Zorva(const QStringList& args, const std::map<QString, QString>& env = {})
{
    QProcess p;
    Start(p, args, env);
    return Finish(p);
}

// A report's text as pdftotext reads it, its print time left out ("Emissão 18/12/2026 09:14").
std::string PdfText(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    if (!p.waitForFinished(120000)) return "<pdftotext did not finish>";
    std::string text = p.readAllStandardOutput().toStdString();
    const std::string stamp = "Emissão ";
    for (size_t at = text.find(stamp); at != std::string::npos; at = text.find(stamp, at + stamp.size())) {
        const size_t end = at + stamp.size() + std::string("dd/mm/yyyy hh:mm").size();
        if (end <= text.size()) text.replace(at + stamp.size(), end - at - stamp.size(), "<time>");
    }
    return text;
}

std::map<std::string, int> LineCounts(const std::string& text)
{
    std::map<std::string, int> counts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ++counts[line];
    return counts;
}

// zorva report over the whole of 2024.
QStringList Report(const QString& db, const QString& pdf, const QStringList& more = {})
{
    return QStringList{"report", "--db", db, "--from", "01/01/2024", "--to", "31/12/2024", "--pdf", pdf} +
           more;
}

// The value of `key` in a libpq key=value string ("" when absent).
std::string ConninfoValue(const std::string& conninfo, const std::string& key)
{
    std::istringstream words(conninfo);
    std::string word;
    std::string value;
    while (words >> word)
        if (word.rfind(key + "=", 0) == 0) value = word.substr(key.size() + 1);
    return value;
}

// The 200-invoice sample, in a database of this process's own on the test server and in a file,
// read on the server by the login "zorva" (the file's user), a member of the module's role.
class ServerCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* address = std::getenv("ZORVA_TEST_PG");
        if (!address || !*address || std::string(address).rfind("postgres", 0) == 0) return;
        conninfo_ = address;
        admin_ = std::make_unique<PgConnection>(conninfo_, "", "");
        database_ = "zorva_commands_" + std::to_string(::getpid());
        folder_ = std::make_unique<QTemporaryDir>();
        Sample(database_, 200, folder_->filePath("sample.db"));
        // The throwaway cluster (scripts/pg.sh) asks this role, and only this one, for its password.
        admin_->RunScript("DO $$ BEGIN CREATE ROLE zorva_password_test LOGIN PASSWORD 'right'; "
                          "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
    }

    static void TearDownTestSuite()
    {
        if (admin_)
            for (const std::string& db : databases_)
                admin_->RunScript("DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
        admin_.reset();
        folder_.reset();
    }

    void SetUp() override
    {
        if (!admin_)
            GTEST_SKIP() << "no PostgreSQL server: ZORVA_TEST_PG is not set (scripts/test.sh sets it)";
    }

    // The sample of `invoices` invoices in the server's database `name` and in `file`, and the login
    // "zorva" given the module's role.
    static void Sample(const std::string& name, int invoices, const QString& file)
    {
        admin_->RunScript("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        admin_->RunScript("CREATE DATABASE " + name);
        databases_.push_back(name);
        const QString n = QString::number(invoices);
        const Outcome server = Zorva({"sample-db", "--out", Address(name), "--invoices", n});
        ASSERT_EQ(server.status, 0) << server.err;
        const Outcome embedded = Zorva({"sample-db", "--out", file, "--invoices", n});
        ASSERT_EQ(embedded.status, 0) << embedded.err;
        admin_->RunScript("DO $$ BEGIN CREATE ROLE zorva LOGIN; "
                          "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
        admin_->RunScript("GRANT \"ZORVA_USER\" TO zorva");
    }

    // The socket form of a database's address, as a user types it.
    static QString Address(const std::string& database = database_, const std::string& user = "postgres",
                           const std::string& extra = "")
    {
        return QString::fromStdString("postgresql:///" + database +
                                      "?host=" + ConninfoValue(conninfo_, "host") +
                                      "&port=" + ConninfoValue(conninfo_, "port") + "&user=" + user + extra);
    }

    // One value of a query on the test database, as text.
    static std::string Ask(const std::string& sql, const std::string& database = database_)
    {
        PgConnection server(conninfo_ + " dbname=" + database, "", "");
        auto st = server.PrepareNative(sql);
        st->Execute();
        std::vector<zorva::Value> row;
        if (!st->Fetch(row) || row.empty()) return {};
        return row[0].AsString();
    }

    static std::string conninfo_;
    static std::string database_;
    static std::vector<std::string> databases_;
    static std::unique_ptr<PgConnection> admin_;
    static std::unique_ptr<QTemporaryDir> folder_;
};

std::string ServerCommands::conninfo_;
std::string ServerCommands::database_;
std::vector<std::string> ServerCommands::databases_;
std::unique_ptr<PgConnection> ServerCommands::admin_;
std::unique_ptr<QTemporaryDir> ServerCommands::folder_;

TEST_F(ServerCommands, SqlRunsTheModulesDialectOnTheServersSample)
{
    const QString sql = "SELECT COUNT(*) N, 'a' || NULL || 'b' S FROM ZORVA_MAT.NOTA_ENTRADA";
    const Outcome r = Zorva({"sql", "--db", Address(database_, "zorva"), sql});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "N\tS\n200\tab\n");
    EXPECT_EQ(Zorva({"sql", "--db", folder_->filePath("sample.db"), sql}).out, r.out);
}

// Found by comparing the two PDFs: the tax summary's lines, the cost-object lists and the item lines
// of one material came in another order on the server (see tests/pg, ModuleTextsOnServer).
TEST_F(ServerCommands, TheReportOnTheServerReadsAsTheReportOnTheFileForEveryFilter)
{
    // An invoice of 2024 with items, and its supplier, category and company.
    const std::string invoice =
        Ask("SELECT \"NOTA_ENTRADA\" FROM \"ZORVA_MAT\".\"NOTA_ENTRADA\" n "
            "WHERE \"DATA_ENTRADA\" BETWEEN '2024-03-01' AND '2024-12-31' AND \"ORIGEM\" = 'M' AND EXISTS "
            "(SELECT 1 FROM "
            "\"ZORVA_MAT\".\"ITEM_ENTRADA\" i WHERE i.\"SEQUENCIAL_NOTA_ENTRADA\" = "
            "n.\"SEQUENCIAL_NOTA_ENTRADA\") ORDER BY \"SEQUENCIAL_NOTA_ENTRADA\" LIMIT 1");
    const auto of = [&](const char* column) {
        return QString::fromStdString(Ask(std::string("SELECT \"") + column +
                                          "\" FROM \"ZORVA_MAT\".\"NOTA_ENTRADA\" WHERE \"NOTA_ENTRADA\" = " +
                                          invoice + " ORDER BY 1 LIMIT 1"));
    };
    ASSERT_FALSE(invoice.empty());
    const QStringList filters[] = {{},
                                   {"--company", of("CODIGO_EMPRESA")},
                                   {"--supplier", of("CODIGO_FORNECEDOR")},
                                   {"--category", of("SEQUENCIAL_CATEGORIA_ENTRADA")},
                                   {"--invoice", QString::fromStdString(invoice)},
                                   {"--without-items"},
                                   {"--company", "2", "--without-items"}};
    const QString file = folder_->filePath("sample.db");
    for (const QStringList& filter : filters) {
        SCOPED_TRACE(filter.join(' ').toStdString());
        const QString onServer = folder_->filePath("server.pdf"), onFile = folder_->filePath("file.pdf");
        const Outcome s = Zorva(Report(Address(database_, "zorva"), onServer, filter));
        const Outcome f = Zorva(Report(file, onFile, filter));
        ASSERT_EQ(s.status, 0) << s.err;
        ASSERT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(s.out.substr(s.out.find(':')), f.out.substr(f.out.find(':'))); // the page count
        const std::string text = PdfText(onFile);
        EXPECT_GT(text.size(), 1000u);
        EXPECT_TRUE(PdfText(onServer) == text) << "the PDFs differ: " << onServer.toStdString();
    }
}

TEST_F(ServerCommands, TheThousandInvoiceReportOnTheServerReadsAsTheReportOnTheFile)
{
    const std::string name = database_ + "_1000";
    const QString file = folder_->filePath("sample-1000.db");
    Sample(name, 1000, file);
    const QString onServer = folder_->filePath("server-1000.pdf"),
                  onFile = folder_->filePath("file-1000.pdf");
    const Outcome s = Zorva(Report(Address(name, "zorva"), onServer));
    ASSERT_EQ(s.status, 0) << s.err;
    ASSERT_EQ(Zorva(Report(file, onFile)).status, 0);
    EXPECT_TRUE(PdfText(onServer) == PdfText(onFile)) << "the PDFs differ: " << onServer.toStdString();
}

// Each run reads one snapshot: an invoice the writer adds (a copy of one invoice, its items and tax
// lines, in one transaction) is printed whole or not at all, so every line of that invoice's block
// shows once more for each copy the run printed.
TEST_F(ServerCommands, EightReportsBesideAWriterEachPrintEveryInvoiceWhole)
{
    // A sample of its own, which the writer changes.
    const std::string db = database_ + "_writer";
    Sample(db, 200, folder_->filePath("writer.db"));
    const std::string nota = "\"ZORVA_MAT\".\"NOTA_ENTRADA\"";
    const std::string original =
        Ask("SELECT \"SEQUENCIAL_NOTA_ENTRADA\" FROM " + nota +
                " n WHERE \"DATA_ENTRADA\" BETWEEN '2024-01-01' AND '2024-12-31' AND EXISTS (SELECT 1 FROM "
                "\"ZORVA_MAT\".\"TRIBUTACAO_ENTRADA\" t WHERE t.\"SEQUENCIAL_NOTA_ENTRADA\" = "
                "n.\"SEQUENCIAL_NOTA_ENTRADA\") ORDER BY \"SEQUENCIAL_NOTA_ENTRADA\" LIMIT 1",
            db);
    ASSERT_FALSE(original.empty());
    const QStringList invoice = {
        "--invoice", QString::fromStdString(Ask("SELECT \"NOTA_ENTRADA\" FROM " + nota +
                                                    " WHERE \"SEQUENCIAL_NOTA_ENTRADA\" = " + original,
                                                db))};
    // One statement adds a copy under the next sequence numbers.
    const auto copyOf = [&](const char* table, const char* key) {
        const std::string t = std::string("\"ZORVA_MAT\".\"") + table + "\"";
        const std::string k = key ? std::string(", '") + key + "', (SELECT max(\"" + key + "\") FROM " + t +
                                        ") + row_number() OVER ()"
                                  : std::string();
        return "INSERT INTO " + t +
               " SELECT (jsonb_populate_record(x, jsonb_build_object('SEQUENCIAL_NOTA_ENTRADA', s" + k +
               "))).* FROM " + t + " x WHERE \"SEQUENCIAL_NOTA_ENTRADA\" = " + original + "; ";
    };
    const std::string add =
        "DO $$ DECLARE s numeric; BEGIN SELECT max(\"SEQUENCIAL_NOTA_ENTRADA\") + 1 INTO s FROM " + nota +
        "; " + copyOf("NOTA_ENTRADA", nullptr) + copyOf("ITEM_ENTRADA", "SEQUENCIAL_ITEM_ENTRADA") +
        copyOf("TRIBUTACAO_ENTRADA", "SEQUENCIAL_TRIBUTACAO") + "END $$";

    // The lines of the invoice's block: those it prints alone that a copy prints again, and that
    // nothing else in the report prints (each page's heading and footing show on every page).
    const QString alone = folder_->filePath("alone.pdf"), twice = folder_->filePath("twice.pdf"),
                  whole = folder_->filePath("whole.pdf");
    ASSERT_EQ(Zorva(Report(Address(db, "zorva"), alone, invoice)).status, 0);
    PgConnection(conninfo_ + " dbname=" + db, "", "").RunScript(add);
    ASSERT_EQ(Zorva(Report(Address(db, "zorva"), twice, invoice)).status, 0);
    ASSERT_EQ(Zorva(Report(Address(db, "zorva"), whole)).status, 0);
    const auto once = LineCounts(PdfText(alone)), two = LineCounts(PdfText(twice)),
               all = LineCounts(PdfText(whole));
    std::map<std::string, int> block;
    for (const auto& [line, n] : once)
        if (two.count(line) && two.at(line) == 2 * n && all.count(line) && all.at(line) == 2 * n)
            block[line] = n;
    ASSERT_GE(block.size(), 5u);

    std::atomic<bool> stop{false};
    std::atomic<int> added{0};
    std::string writerError;
    std::thread writer([&] {
        try {
            PgConnection server(conninfo_ + " dbname=" + db, "", "");
            while (!stop) {
                server.RunScript(add);
                ++added;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        } catch (const std::exception& e) {
            writerError = e.what();
        }
    });
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 8; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        Start(*runs.back(), Report(Address(db, "zorva"), folder_->filePath(QString("run-%1.pdf").arg(i))));
    }
    std::vector<Outcome> outcomes;
    for (auto& run : runs)
        outcomes.push_back(Finish(*run));
    stop = true;
    writer.join();
    EXPECT_EQ(writerError, "");
    EXPECT_GT(added.load(), 0);
    std::set<int> printed;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        ASSERT_EQ(outcomes[i].status, 0) << outcomes[i].err;
        const auto counts = LineCounts(PdfText(folder_->filePath(QString("run-%1.pdf").arg(i))));
        const auto& [first, n] = *block.begin();
        const int times = counts.count(first) ? counts.at(first) / n : 0;
        EXPECT_GE(times, 2);
        printed.insert(times);
        for (const auto& [line, each] : block)
            EXPECT_EQ(counts.count(line) ? counts.at(line) : 0, each * times) << line;
    }
    std::cout << "copies added while the runs read: " << added << "; invoices printed per run: ";
    for (int times : printed)
        std::cout << times << " ";
    std::cout << "\n";
}

TEST_F(ServerCommands, ABadAddressALoginRefusedOrARoleWithoutRightsIsAClearErrorAndNoPasswordShows)
{
    admin_->RunScript("DROP DATABASE IF EXISTS " + database_ + "_foreign WITH (FORCE)");
    admin_->RunScript("CREATE DATABASE " + database_ + "_foreign");
    databases_.push_back(database_ + "_foreign");
    QTemporaryDir folder;
    const QString pgpass = folder.filePath("pgpass");
    std::ofstream(pgpass.toStdString()) << "*:*:*:zorva_password_test:right\n";
    QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner);
    const QString select = "SELECT COUNT(*) N FROM ZORVA_MAT.NOTA_ENTRADA";
    const QString pdf = folder.filePath("r.pdf");
    // Roles are the cluster's: one of this process's own, which nothing grants anything.
    const std::string norights = "zorva_norights_" + std::to_string(::getpid());
    admin_->RunScript("DROP ROLE IF EXISTS " + norights + "; CREATE ROLE " + norights + " LOGIN");
    struct Case {
        const char* name;
        QStringList args;
        std::map<QString, QString> env;
        int status;
        std::string err; // part of stderr
    };
    const Case cases[] = {
        {"a password in the address",
         {"sql", "--db",
          Address(database_).replace("postgresql://", "postgresql://zorva_password_test:Secret123@"), select},
         {},
         64,
         "carries a password"},
        {"a password as a parameter of the address",
         {"sql", "--db", Address(database_, "postgres", "&password=Secret123"), select},
         {},
         64,
         "carries a password; give it in libpq's password file"},
        {"a report with a password in the address",
         Report("postgresql://ana:Secret123@db1/zorva", pdf),
         {},
         64,
         "postgresql://ana@db1/zorva carries a password"},
        {"a server that is down",
         Report("postgresql:///zorva?host=" + folder.path() + "&port=5", pdf),
         {},
         1,
         "ORA-12541: TNS:no listener\nconnection to server on socket"},
        {"a database that does not exist",
         {"sql", "--db", Address("zorva_no_such_db"), select},
         {},
         1,
         "database \"zorva_no_such_db\" does not exist"},
        {"a database without this system's mark",
         Report(Address(database_ + "_foreign"), pdf),
         {},
         1,
         "zorva report: '" + Address(database_ + "_foreign").toStdString() +
             "' is not a database of this system\n"},
        {"no password where the server asks one",
         {"sql", "--db", Address(database_, "zorva_password_test"), select},
         {},
         1,
         "ORA-01017: invalid username/password; logon denied\n"},
        {"a wrong password in the settings",
         Report(Address(database_, "zorva_password_test"), pdf),
         {{"ZORVA_PASSWORD", "Secret123"}},
         1,
         "ORA-01017: invalid username/password; logon denied\n"},
        // The right password, from libpq's password file or the settings: the login works.
        {"the password from libpq's password file",
         {"sql", "--db", Address(database_, "zorva_password_test"), "SELECT 1 N FROM DUAL"},
         {{"PGPASSFILE", pgpass}},
         0,
         ""},
        {"the password from the settings",
         {"sql", "--db", Address(database_, "zorva_password_test"), "SELECT 1 N FROM DUAL"},
         {{"ZORVA_PASSWORD", "right"}},
         0,
         ""},
        // A login that may not read the module's tables.
        {"a role without rights",
         {"sql", "--db", Address(database_, norights), select},
         {},
         1,
         "ORA-01031: insufficient privileges\npermission denied for schema"},
        {"a report by a role without rights",
         Report(Address(database_, norights), pdf),
         {},
         1,
         "ORA-01031: insufficient privileges\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = Zorva(c.args, c.env);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("Secret123"), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.status ? "" : "N\n1\n") << c.name;
    }
    admin_->RunScript("DROP ROLE " + norights);
    // Nothing was written where the report was asked to write.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"pgpass"});
}

// The server ends the report's connection while it prints (as when the server stops or the network
// fails): the run ends with the error, and neither a PDF nor a partial file is left.
TEST_F(ServerCommands, AConnectionLostInTheMiddleOfAReportIsAClearErrorAndLeavesNoPdf)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath("r.pdf");
    QProcess run;
    Start(run, Report(Address(database_, "zorva"), pdf));
    // Its connection once it has printed a first page.
    bool ended = false;
    for (int i = 0; i < 600 && !ended && run.state() != QProcess::NotRunning; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool printing = !QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty();
        if (printing)
            ended =
                Ask("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = 'zorva' "
                    "AND datname = current_database()") != "0";
    }
    const Outcome r = Finish(run);
    ASSERT_TRUE(ended) << "the report ended before its connection could be: " << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("zorva report: ORA-03113: end-of-file on communication channel\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

} // namespace
