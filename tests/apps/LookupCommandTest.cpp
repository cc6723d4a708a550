// zorva lookup as a host developer runs it: usage and errors (the dialogs themselves are driven in
// the lookup tests, through the same export).
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::pair<int, std::string> Lookup(const QStringList& args)
{
    QProcess p;
    p.start(ZORVA_EXECUTABLE, QStringList{"lookup"} + args);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return {-1, {}};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardError().toStdString()};
}

} // namespace

TEST(LookupCommand, BadUsageExits64AndAMissingDatabaseIsAnError)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("missing.db");
    const std::vector<std::pair<QStringList, std::string>> usage{
        {{"--dialog", "2", "select 1 from dual"}, "--db is required"},
        {{"--db", db, "select 1 from dual"}, "--dialog is required"},
        {{"--db", db, "--dialog", "3", "select 1 from dual"}, "--dialog takes 1, 2 or 5"},
        {{"--db", db, "--dialog", "2", "--result", "x", "select 1 from dual"},
         "--result takes a whole number"},
        {{"--db", db, "--dialog", "2", "select 1", "extra"}, "unexpected argument extra"},
        {{"--db", db, "--dialog", "2"}, "no SELECT given"}, // stdin empty
    };
    for (const auto& [args, message] : usage) {
        const auto [status, err] = Lookup(args);
        EXPECT_EQ(status, 64) << args.join(' ').toStdString();
        EXPECT_NE(err.find(message), std::string::npos) << err;
    }
    const auto [status, err] = Lookup({"--db", db, "--dialog", "5", "select 1 from dual"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("zorva lookup: "), std::string::npos) << err;
    EXPECT_FALSE(QFile::exists(db));
}
