// zorva lookup as a host developer runs it: usage and errors (the dialogs themselves are driven in
// the lookup tests, through the same export).
#include "../sampledb/SampleDbFixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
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
        {{"--db", db, "--dialog", "3", "select 1 from dual"}, "--dialog takes 1, 2, 5 or 5report"},
        {{"--db", db, "--dialog", "2", "--multi", "select 1 from dual"},
         "--multi and --active-column belong to --dialog 5report"},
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

// The multi-select lookup needs no hand on a one-row list: its first search accepts that row. A
// query that breaks its column contract ends it quietly inside the module; the command says why.
TEST(LookupCommand, TheMultiSelectLookupPrintsItsRowsAndReportsAQueryItCannotShow)
{
    QTemporaryDir dir;
    const std::string db =
        zorva::sampledb::test::Generate(dir.filePath("sample.db").toStdString(), 1, 1, true);
    auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORVA_ROLE_PASSWORD", zorva::sampledb::test::TestRolePassword());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(ZORVA_EXECUTABLE,
                QStringList{"lookup", "--db", QString::fromStdString(db), "--dialog", "5report"} + args);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::tuple{p.exitCode(), p.readAllStandardOutput().toStdString(),
                          p.readAllStandardError().toStdString()};
    };
    const auto [status, out, err] =
        run({"--multi", "--result", "2", "--field", "1", "--operator", "3", "--active-column", "ATIVO",
             "select 0 sel, 7 codigo, 'Único' nome, 1 ativo from dual"});
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "Único\n");

    const auto [failed, nothing, why] = run({"--multi", "select 7 codigo, 'Único' nome from dual"});
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(nothing, "");
    EXPECT_NE(why.find("zorva lookup: "), std::string::npos) << why;
    EXPECT_NE(why.find("SEL"), std::string::npos) << why;
}

// Found by the reliability probe of 17/12/2026: an error inside the simple lookup reached only the
// module's error window, and a developer running the command saw nothing on stderr.
TEST(LookupCommand, AnErrorInsideTheDialogIsAlsoPrintedOnStderr)
{
    QTemporaryDir dir;
    const std::string db =
        zorva::sampledb::test::Generate(dir.filePath("sample.db").toStdString(), 1, 1, true);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(ZORVA_EXECUTABLE, {"lookup", "--db", QString::fromStdString(db), "--dialog", "1",
                               "select * from zorva_mat.no_such_table"});
    p.closeWriteChannel();
    // The error window waits for the user; the line on stderr comes before it.
    QByteArray err;
    for (int i = 0; i < 300 && !err.contains("ORA-00942"); ++i) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    p.kill();
    p.waitForFinished();
    EXPECT_TRUE(err.contains("zorva lookup: ORA-00942: table or view does not exist")) << err.toStdString();
}
