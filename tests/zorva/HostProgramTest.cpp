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
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// `unset`: variables the child does not get (a machine without a display); `program`: another
// program that starts zorva (a shell that sets a limit first).
Outcome Zorva(const QStringList& args, const std::string& input = {}, const QStringList& unset = {},
              const QString& program = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVA_ROLE_PASSWORD", kPassword);
    for (const QString& name : unset)
        env.remove(name);
    p.setProcessEnvironment(env);
    p.start(program.isEmpty() ? QCoreApplication::applicationDirPath() + "/zorva" : program, args);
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
    QStringList unset = {};        // environment variables the program does not get
};

const char* const kOldPdf = "%PDF-1.4 last month's report\n";

// A file name of the longest length a folder entry may have.
const std::string kLongestName = std::string(NAME_MAX - 4, 'r') + ".pdf";

// zorva report over the whole of 2024.
QStringList Report(const QString& db, const QString& pdf, const QStringList& more = {})
{
    return QStringList{"report", "--db", db, "--from", "01/01/2024", "--to", "31/12/2024", "--pdf", pdf} +
           more;
}

// Found by the hostile-input probe of 15/12/2026: -p X=<400 digits>.5 ended in std::terminate, a
// mistyped --db created an empty database, sample-db replaced any file its --out named. And by the
// reliability probe of 17/12/2026: report --pdf replaced the database, a FIFO or /dev/null, deleted
// a user's OUT.partial and wrote through a link placed there; a 254-character name failed; a code
// beyond 64 bits came back changed; --pdf took the next option as its file; a foreign database
// failed on a missing table; gui and lookup without a display ended by SIGABRT.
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
        {"sample-db beside someone's OUT.partial, which is theirs",
         text("out.db.partial"),
         {"sample-db", "--out", "WORK/out.db", "--empty"},
         "",
         0,
         "",
         "sample-db: wrote",
         {"out.db"}},
        {"sample-db over a link to its own database",
         [&](const fs::path& work) {
             ourDatabase("real.db")(work);
             fs::create_symlink("real.db", work / "out.db");
         },
         {"sample-db", "--out", "WORK/out.db", "--empty", "--force"},
         "",
         1,
         "is a symbolic link; it is left as it is",
         "",
         {}},
        {"sample-db --force over a named pipe",
         [](const fs::path& work) { ::mkfifo((work / "out.db").c_str(), 0644); },
         {"sample-db", "--out", "WORK/out.db", "--empty", "--force"},
         "",
         1,
         "is not a regular file",
         "",
         {}},
        {"sample-db into a missing folder",
         nothing,
         {"sample-db", "--out", "WORK/none/out.db", "--empty"},
         "",
         1,
         "does not exist",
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
         {"out.db"}},
        {"sample-db with a name as long as the system allows",
         nothing,
         {"sample-db", "--out", QString::fromStdString("WORK/" + kLongestName), "--empty"},
         "",
         0,
         "",
         "sample-db: wrote",
         {kLongestName}},
        {"report --pdf naming the database it reads",
         ourDatabase("copy.db"),
         Report("WORK/copy.db", "WORK/copy.db"),
         "",
         1,
         "copy.db' is the database being read; it is left as it is",
         "",
         {}},
        {"report --pdf naming a link to the database it reads",
         [&](const fs::path& work) {
             ourDatabase("copy.db")(work);
             fs::create_symlink("copy.db", work / "r.pdf");
         },
         Report("WORK/copy.db", "WORK/r.pdf"),
         "",
         1,
         "r.pdf' is a symbolic link",
         "",
         {}},
        {"report --pdf over a text file",
         text("r.pdf"),
         Report(db, "WORK/r.pdf"),
         "",
         1,
         "r.pdf' is not a PDF file; it is left as it is",
         "",
         {}},
        {"report --pdf over a read-only PDF",
         [](const fs::path& work) {
             std::ofstream(work / "r.pdf") << kOldPdf;
             fs::permissions(work / "r.pdf", fs::perms::owner_read);
         },
         Report(db, "WORK/r.pdf"),
         "",
         1,
         "r.pdf' is read-only",
         "",
         {}},
        {"report --pdf over a named pipe",
         [](const fs::path& work) { ::mkfifo((work / "r.pdf").c_str(), 0644); },
         Report(db, "WORK/r.pdf"),
         "",
         1,
         "r.pdf' is not a regular file",
         "",
         {}},
        {"report --pdf /dev/null",
         nothing,
         Report(db, "/dev/null"),
         "",
         1,
         "'/dev/null' is not a regular file",
         "",
         {}},
        {"report --pdf over last month's PDF, beside someone's OUT.partial and a link at .OUT.partial",
         [](const fs::path& work) {
             std::ofstream(work / "r.pdf") << kOldPdf;
             std::ofstream(work / "r.pdf.partial") << "my notes\n";
             std::ofstream(work / "victim.txt") << "keep me\n";
             fs::create_symlink("victim.txt", work / ".r.pdf.partial");
         },
         Report(db, "WORK/r.pdf"),
         "",
         0,
         "",
         "r.pdf: ",
         {"r.pdf"}},
        {"report --pdf with a name as long as the system allows",
         nothing,
         Report(db, QString::fromStdString("WORK/" + kLongestName)),
         "",
         0,
         "",
         " pages\n",
         {kLongestName}},
        {"report --pdf taking the next option as its file",
         nothing,
         {"report", "--db", db, "--from", "01/01/2024", "--to", "31/12/2024", "--pdf", "--without-items"},
         "",
         64,
         "--pdf needs a value",
         "",
         {}},
        {"report --supplier beyond 64 bits",
         nothing,
         Report(db, "WORK/r.pdf", {"--supplier", "9223372036854775807"}),
         "",
         64,
         "--supplier 9223372036854775807 is out of range",
         "",
         {}},
        {"report --invoice of 20 digits",
         nothing,
         Report(db, "WORK/r.pdf", {"--invoice", "99999999999999999999"}),
         "",
         64,
         "--invoice 99999999999999999999 is out of range",
         "",
         {}},
        {"report on an empty file",
         [](const fs::path& work) { std::ofstream(work / "empty.db"); },
         Report("WORK/empty.db", "WORK/r.pdf"),
         "",
         1,
         "empty.db' is not a database of this system",
         "",
         {}},
        {"report on another program's SQLite database",
         [&](const fs::path& work) {
             ourDatabase("foreign.db")(work);
             // The same file with another program's application id.
             std::fstream f(work / "foreign.db", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(68);
             f.write("\0\0\0\0", 4);
         },
         Report("WORK/foreign.db", "WORK/r.pdf"),
         "",
         1,
         "foreign.db' is not a database of this system",
         "",
         {}},
        {"gui without a display",
         nothing,
         {"gui", "--db", db},
         "",
         1,
         "no display available",
         "",
         {},
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
        {"lookup without a display",
         nothing,
         {"lookup", "--db", db, "--dialog", "1", "SELECT 1 FROM DUAL"},
         "",
         1,
         "no display available",
         "",
         {},
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
        {"gui --company beyond 32 bits",
         nothing,
         {"gui", "--db", db, "--company", "4294967297"},
         "",
         64,
         "--company 4294967297 is out of range",
         "",
         {}},
        {"lookup prints control characters escaped",
         nothing,
         {"lookup", "--db", db, "--dialog", "5report", "--multi", "--result", "2", "--field", "1",
          "--operator", "3", "--active-column", "ATIVO",
          "SELECT 0 SEL, 7 CODIGO, 'a' || CHR(27) || '[2J' || CHR(10) || 'b' NOME, 1 ATIVO FROM DUAL"},
         "",
         0,
         "",
         "a\\x1B[2J\\nb\n",
         {}},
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
        const Outcome r = Zorva(args, c.input, c.unset);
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

// Found by the reliability probe of 17/12/2026: a full disk or a file-size limit in the last part of
// the PDF gave "r.pdf: 40 pages", exit 0, and a truncated PDF over last month's good one.
TEST_F(HostProgram, APdfThatDoesNotFitFailsAndLeavesLastMonthsPdfByteIdentical)
{
    const QString db = QString::fromStdString(sample_);
    // The system's reason comes in the user's language ("File too large", "Arquivo muito grande").
    const auto check = [&](const fs::path& work, const Outcome& r) {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Cannot write '" + (work / "r.pdf").string() + "': "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("the file is left as it was"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        std::ifstream in(work / "r.pdf", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kOldPdf);
    };
    {
        // Above the 32 KiB that the database's shared-memory index of write-ahead logging takes,
        // below the PDF.
        SCOPED_TRACE("a file-size limit of 34 KiB");
        const fs::path work = fs::path(folder_->path().toStdString()) / "file-size-limit";
        fs::create_directory(work);
        std::ofstream(work / "r.pdf") << kOldPdf;
        const QString zorva = QCoreApplication::applicationDirPath() + "/zorva";
        const Outcome r = Zorva(QStringList{"-c", "ulimit -f 34; exec \"$0\" \"$@\"", zorva} +
                                    Report(db, QString::fromStdString((work / "r.pdf").string())),
                                {}, {}, "bash");
        check(work, r);
        EXPECT_EQ(Listing(work).size(), 1u);
    }
    // A small file system of its own needs the right to mount one.
    const fs::path disk = fs::path(folder_->path().toStdString()) / "tmpfs";
    fs::create_directory(disk);
    if (::geteuid() != 0 || QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs",
                                                        QString::fromStdString(disk.string())}) != 0)
        GTEST_SKIP() << "no 2 MB tmpfs: mounting needs root";
    SCOPED_TRACE("a 2 MB tmpfs");
    std::ofstream(disk / "r.pdf") << kOldPdf;
    {
        // What the PDF needs is more than is left.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size()) &&
               fs::file_size(disk / "filler") < 2 * 1024 * 1024 - 12288)
            filler.flush();
    }
    const Outcome r = Zorva(Report(db, QString::fromStdString((disk / "r.pdf").string())));
    check(disk, r);
    EXPECT_EQ(Listing(disk).size(), 2u);
    QProcess::execute("umount", {QString::fromStdString(disk.string())});
}

// Found by the reliability probe of 17/12/2026: under `ulimit -v 150000` a run of 5,000 invoices died
// by SIGSEGV (the PDF writer went before the painter that an exception had left active). Whatever
// part of the run the limit stops (a thread, a query, the PDF stream), the run ends as an error with
// last month's PDF as it was; a machine that needs less may finish the PDF instead. Never a signal.
TEST_F(HostProgram, ARunOutOfMemoryIsAnErrorNeverASignalAndLeavesLastMonthsPdf)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any of these limits";
#endif
    const QString big = folder_->filePath("5000-invoices.db");
    ASSERT_EQ(Zorva({"sample-db", "--out", big, "--invoices", "5000"}).status, 0);
    const fs::path work = fs::path(folder_->path().toStdString()) / "memory";
    fs::create_directory(work);
    const QString zorva = QCoreApplication::applicationDirPath() + "/zorva";
    // Not below: under about 125 MB the toolkit's own start (fontconfig, Qt's platform plugin) dies
    // on a failed allocation before any code of ours runs; no program on them can catch that.
    for (const char* limit : {"130000", "150000"}) {
        SCOPED_TRACE(std::string("ulimit -v ") + limit);
        std::ofstream(work / "r.pdf") << kOldPdf;
        const Outcome r =
            Zorva(QStringList{"-c", QString("ulimit -v %1; exec \"$0\" \"$@\"").arg(limit), zorva} +
                      Report(big, QString::fromStdString((work / "r.pdf").string())),
                  {}, {}, "bash");
        std::ifstream in(work / "r.pdf", std::ios::binary);
        const std::string pdf(std::istreambuf_iterator<char>(in), {});
        if (r.status == 0) {
            EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
            EXPECT_NE(pdf.find("%%EOF", pdf.size() - 16), std::string::npos);
        } else {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("zorva report: "), std::string::npos) << r.err;
            EXPECT_EQ(pdf, kOldPdf);
        }
        EXPECT_EQ(Listing(work).size(), 1u); // no partial file left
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
        // Wait until the generator is writing its partial file (the folder's only entry), then
        // interrupt it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fs::is_empty(work) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(fs::is_empty(work));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit); // ended by the signal, as an interrupted program does
        EXPECT_TRUE(fs::is_empty(work)) << "left behind: " << fs::directory_iterator(work)->path();
    }
}

} // namespace
