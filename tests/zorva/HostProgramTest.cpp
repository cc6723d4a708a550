// `zorva` run as a child process on hostile and careless input: operator chains far beyond what any
// text holds, dates past year 9999, numbers too large for a float, mistyped and odd paths, files
// that are not ours, an interrupted generation, data that would drive the terminal. Each case
// gives its exit status and message, and the folder it runs in shows no file created, replaced or
// left behind but the ones the case asks for.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

const char* const kPassword = "Hostile2024";

struct Outcome {
    int status = -1; // the exit code; -1 when killed by a signal or still running after the limit
    std::string out, err;
};

Outcome Zorva(const QStringList& args, const std::string& input = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVA_ROLE_PASSWORD", kPassword);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/zorva", args);
    p.waitForStarted();
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    Outcome r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    if (p.exitStatus() == QProcess::NormalExit) r.status = p.exitCode();
    return r;
}

std::string Chain(size_t count, const std::string& op, const std::function<std::string(size_t)>& term)
{
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        if (i) s += op;
        s += term(i);
    }
    return s;
}

// Every entry of a folder (recursively): its kind, size and modification time.
std::map<std::string, std::string> Listing(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat info;
        ::lstat(e.path().c_str(), &info);
        entries[fs::relative(e.path(), folder).string()] =
            std::to_string(info.st_mode) + "/" + std::to_string(info.st_size) + "/" +
            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
    }
    return entries;
}

std::set<std::string> Changed(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& after)
{
    std::set<std::string> names;
    for (const auto& [name, state] : before)
        if (!after.count(name) || after.at(name) != state) names.insert(name);
    for (const auto& [name, state] : after)
        if (!before.count(name)) names.insert(name);
    return names;
}

class HostProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QTemporaryDir;
        sample_ = folder_->filePath("sample.db").toStdString();
        const Outcome r = Zorva({"sample-db", "--out", QString::fromStdString(sample_), "--invoices", "3"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static QTemporaryDir* folder_;
    static std::string sample_;
};

QTemporaryDir* HostProgram::folder_ = nullptr;
std::string HostProgram::sample_;

// One case: what stands in its folder first, the command (WORK in an argument is the folder), what
// it reads on stdin, and what must come of it.
struct Case {
    const char* name;
    std::function<void(const fs::path& work)> prepare;
    QStringList args;
    std::string input;
    int status;
    std::string err;               // part of stderr
    std::string out;               // part of stdout ("" checks nothing)
    std::set<std::string> changes; // files the case may create or replace in its folder
};

// Found by the hostile-input probe of 15/12/2026: -p X=<400 digits>.5 ended in std::terminate, a
// mistyped --db created an empty database, sample-db replaced any file its --out named.
TEST_F(HostProgram, HostileAndCarelessInputEndsCleanlyAndLeavesNoFileBehind)
{
    const QString db = QString::fromStdString(sample_);
    const auto nothing = [](const fs::path&) {};
    const auto text = [](const char* name) {
        return [name](const fs::path& work) { std::ofstream(work / name) << "my notes\n"; };
    };
    const auto ourDatabase = [](const char* name) {
        return [name](const fs::path& work) { fs::copy_file(sample_, work / name); };
    };
    const Case cases[] = {
        {"ADD_MONTHS past year 9999",
         nothing,
         {"sql", "--db", db, "SELECT ADD_MONTHS(SYSDATE, 96000) FROM DUAL"},
         "",
         1,
         "ORA-01841: (full) year must be between -4713 and +9999",
         "",
         {}},
        {"a concatenation of 128 parts",
         nothing,
         {"sql", "--db", db},
         "SELECT " + Chain(128, " || ", [](size_t) { return "'x'"; }) + " S FROM DUAL",
         0,
         "",
         "S\n" + std::string(128, 'x') + "\n",
         {}},
        {"an AND chain of 1,000 terms",
         nothing,
         {"sql", "--db", db},
         "SELECT COUNT(*) N FROM DUAL WHERE " +
             Chain(1000, " AND ", [](size_t i) { return std::to_string(i) + " = " + std::to_string(i); }),
         0,
         "",
         "N\n1\n",
         {}},
        {"100,000 ORs",
         nothing,
         {"sql", "--db", db},
         "SELECT 1 FROM DUAL WHERE " +
             Chain(100000, " OR ", [](size_t i) { return "1 = " + std::to_string(i); }),
         1,
         "ORA-01795",
         "",
         {}},
        {"150,000 ANDs",
         nothing,
         {"sql", "--db", db},
         "SELECT 1 FROM DUAL WHERE " + Chain(150000, " AND ", [](size_t) { return "1 = 1"; }),
         1,
         "ORA-01795",
         "",
         {}},
        {"200,000 + terms",
         nothing,
         {"sql", "--db", db},
         "SELECT " + Chain(200000, " + ", [](size_t) { return "1"; }) + " FROM DUAL",
         1,
         "ORA-01795",
         "",
         {}},
        {"20,000 nested parentheses",
         nothing,
         {"sql", "--db", db},
         "SELECT " + std::string(20000, '(') + "1" + std::string(20000, ')') + " FROM DUAL",
         1,
         "ORA-01436: statement nested too deeply",
         "",
         {}},
        {"a -p decimal of 400 digits",
         nothing,
         {"sql", "--db", db, "-p", QString::fromStdString("X=" + std::string(400, '9') + ".5"),
          "SELECT :X FROM DUAL"},
         "",
         64,
         "-p X: the number is out of range",
         "",
         {}},
        {"stored control characters",
         nothing,
         {"sql", "--db", db,
          "SELECT 'a' || CHR(27) || '[2J' || CHR(9) || CHR(10) || '\\' || CHR(155) T FROM DUAL"},
         "",
         0,
         "",
         "T\na\\x1B[2J\\t\\n\\\\\\u009B\n",
         {}},
        {"a mistyped --db",
         nothing,
         {"sql", "--db", "WORK/smaple.db", "SELECT 1 FROM DUAL"},
         "",
         1,
         "database file not found: ",
         "",
         {}},
        {"--db naming a folder",
         nothing,
         {"sql", "--db", "WORK", "SELECT 1 FROM DUAL"},
         "",
         1,
         "zorva sql:",
         "",
         {}},
        {"--db naming a text file",
         text("notes.txt"),
         {"sql", "--db", "WORK/notes.txt", "SELECT 1 FROM DUAL"},
         "",
         1,
         "zorva sql:",
         "",
         {}},
        {"sample-db over a text file",
         text("out.db"),
         {"sample-db", "--out", "WORK/out.db", "--empty"},
         "",
         1,
         "is not a sample database written by this program",
         "",
         {}},
        {"sample-db over a read-only database of ours",
         [&](const fs::path& work) {
             ourDatabase("out.db")(work);
             fs::permissions(work / "out.db",
                             fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         {"sample-db", "--out", "WORK/out.db", "--empty"},
         "",
         1,
         "is read-only",
         "",
         {}},
        {"sample-db over a named pipe",
         [](const fs::path& work) { ::mkfifo((work / "out.db").c_str(), 0644); },
         {"sample-db", "--out", "WORK/out.db", "--empty"},
         "",
         1,
         "is not a regular file",
         "",
         {}},
        {"sample-db over a folder",
         [](const fs::path& work) { fs::create_directory(work / "out.db"); },
         {"sample-db", "--out", "WORK/out.db", "--empty"},
         "",
         1,
         "is a folder",
         "",
         {}},
        {"sample-db beside someone's OUT.partial",
         text("out.db.partial"),
         {"sample-db", "--out", "WORK/out.db", "--empty"},
         "",
         1,
         "out.db.partial' exists",
         "",
         {}},
        {"sample-db into a missing folder",
         nothing,
         {"sample-db", "--out", "WORK/none/out.db", "--empty"},
         "",
         1,
         "Cannot create",
         "",
         {}},
        {"sample-db with a bad count",
         nothing,
         {"sample-db", "--out", "WORK/out.db", "--invoices", "1e3"},
         "",
         64,
         "--invoices takes a whole number",
         "",
         {}},
        {"sample-db over its own database",
         ourDatabase("out.db"),
         {"sample-db", "--out", "WORK/out.db", "--empty"},
         "",
         0,
         "",
         "sample-db: wrote",
         {"out.db"}},
        {"sample-db --force over a text file",
         text("out.db"),
         {"sample-db", "--out", "WORK/out.db", "--empty", "--force"},
         "",
         0,
         "",
         "sample-db: wrote",
         {"out.db"}},
        {"sample-db --force beside a leftover OUT.partial",
         text("out.db.partial"),
         {"sample-db", "--out", "WORK/out.db", "--empty", "--force"},
         "",
         0,
         "",
         "sample-db: wrote",
         {"out.db", "out.db.partial"}},
        {"an unknown command", nothing, {"frobnicate"}, "", 64, "unknown command", "", {}},
        {"sql without --db", nothing, {"sql", "SELECT 1 FROM DUAL"}, "", 64, "--db is required", "", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = fs::path(folder_->path().toStdString()) / ("case-" + std::to_string(++n));
        fs::create_directory(work);
        c.prepare(work);
        QStringList args;
        for (QString a : c.args)
            args << a.replace("WORK", QString::fromStdString(work.string()));
        const auto before = Listing(work);
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = Zorva(args, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (!c.out.empty()) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        }
        EXPECT_EQ(Changed(before, Listing(work)), c.changes);
        // A refusal comes at once, not after minutes of work (a generous bound for a loaded machine).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

TEST_F(HostProgram, AnInterruptedSampleDbRemovesItsPartialFile)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path work =
            fs::path(folder_->path().toStdString()) / ("interrupted-" + std::to_string(signal));
        fs::create_directory(work);
        const std::string out = (work / "big.db").string();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORVA_ROLE_PASSWORD", kPassword);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + "/zorva",
                {"sample-db", "--out", QString::fromStdString(out), "--invoices", "2000000"});
        ASSERT_TRUE(p.waitForStarted());
        // Wait until the generator is writing its partial file, then interrupt it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(out + ".partial") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(out + ".partial"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit); // ended by the signal, as an interrupted program does
        EXPECT_TRUE(fs::is_empty(work)) << "left behind: " << fs::directory_iterator(work)->path();
    }
}

} // namespace
