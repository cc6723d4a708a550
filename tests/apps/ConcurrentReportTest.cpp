// A month-end report and data entry on one database at the same time, as in an office: the report
// runs through the real executable while `zorva sql` updates invoices in other processes.
#include "../sampledb/SampleDbFixture.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

namespace {

using namespace zorva::sampledb::test;

QProcessEnvironment Environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVA_ROLE_PASSWORD", TestRolePassword());
    env.remove("QT_QPA_PLATFORM");
    return env;
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome Zorva(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(Environment());
    p.start(ZORVA_EXECUTABLE, args);
    Outcome run;
    if (!p.waitForFinished(600000)) return run;
    run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

// The pages of a PDF as text, the print time ("dd/mm/yyyy hh:nn", which moves between two runs)
// masked.
std::vector<QString> Pages(const QString& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    if (!p.waitForFinished(300000) || p.exitCode() != 0) return {};
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.replace(QRegularExpression("\\d\\d/\\d\\d/\\d\\d\\d\\d \\d\\d:\\d\\d"), "<emissão>");
    std::vector<QString> pages;
    for (const QString& page : text.split(QChar('\f')))
        pages.push_back(page);
    if (!pages.empty() && pages.back().trimmed().isEmpty()) pages.pop_back();
    return pages;
}

// Found by the reliability probe: a report held a read lock for its whole length, and every writer
// (data entry, a second report's session rows) failed after 5 s with ORA-00054.
TEST(ConcurrentReport, WritersGoOnWhileA2000InvoiceReportRunsAndItsPagesMatchARunWithoutThem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString db = QString::fromStdString(Generate(folder.filePath("month.db").toStdString(), 2000));
    const QStringList report{"report", "--db", db, "--from", "01/01/2020", "--to", "31/12/2030", "--pdf"};

    const Outcome alone = Zorva(report + QStringList{folder.filePath("alone.pdf")});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::vector<QString> expected = Pages(folder.filePath("alone.pdf"));
    ASSERT_GT(expected.size(), 100u);

    // The invoices the writer changes: every hundredth, by its number as the report prints it.
    const Outcome chosen = Zorva({"sql", "--db", db,
                                  "select sequencial_nota_entrada, nota_entrada from zorva_mat.nota_entrada "
                                  "where mod(sequencial_nota_entrada, 100) = 7 order by 1"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    std::vector<std::pair<QString, QString>> touched; // sequence, number
    const QStringList lines = QString::fromStdString(chosen.out).split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 2);
        touched.emplace_back(fields[0], fields[1]);
    }
    ASSERT_GE(touched.size(), 10u);

    QProcess running;
    running.setProcessEnvironment(Environment());
    running.start(ZORVA_EXECUTABLE, report + QStringList{folder.filePath("busy.pdf")});
    ASSERT_TRUE(running.waitForStarted());
    int updates = 0;
    for (size_t k = 0; !running.waitForFinished(0); k = (k + 1) % touched.size()) {
        const Outcome update = Zorva({"sql", "--db", db, "-p", "seq=" + touched[k].first,
                                      "update zorva_mat.item_entrada set valor_total = valor_total + 1000 "
                                      "where sequencial_nota_entrada = :seq"});
        ASSERT_EQ(update.status, 0) << update.err; // never "ORA-00054" after a wait
        ++updates;
    }
    running.waitForFinished(-1);
    ASSERT_EQ(running.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
    EXPECT_GE(updates, 3) << "the report ended before the writer could show anything";

    // Page by page, the pages that show no changed invoice are the same as without the writer. An
    // invoice runs from its header line ("Empresa  Nota Entrada ..." and its values) over the pages
    // that follow, up to the next header.
    const std::vector<QString> busy = Pages(folder.filePath("busy.pdf"));
    ASSERT_EQ(busy.size(), expected.size());
    std::set<QString> changed;
    for (const auto& [sequence, number] : touched)
        changed.insert(number);
    const QRegularExpression header("^ *\\d+ +(\\d+) +\\S+ +\\S+ +\\d\\d/\\d\\d/\\d{4} ",
                                    QRegularExpression::MultilineOption);
    QString current; // the invoice a page starts in
    int compared = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        bool showsChanged = changed.count(current) > 0;
        for (auto m = header.globalMatch(expected[i]); m.hasNext();) {
            current = m.next().captured(1);
            showsChanged |= changed.count(current) > 0;
        }
        if (showsChanged) continue;
        ++compared;
        EXPECT_EQ(busy[i].toStdString(), expected[i].toStdString()) << "page " << i + 1;
    }
    EXPECT_GT(compared, static_cast<int>(expected.size()) / 2);
}

} // namespace
