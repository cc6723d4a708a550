// Output devices: a PDF read back with pdftotext, the printer through the chooser, failures.
#include "ReportFixture.h"

#include "platform/core/Exceptions.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zorva;
using zorva::test::ReportFixture;

namespace {

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return "<" + program + " failed>";
    return QString::fromUtf8(p.readAllStandardOutput());
}

const char* kSmall = R"({ "pipeline": "main",
  "printerSetup": {"paper": "A4", "orientation": "landscape", "margins": {"top": 6.35, "bottom": 6.35, "left": 6.35, "right": 6.35}},
  "bands": [
    {"type": "header", "height": 20, "components": [
      {"type": "label", "caption": "Conferência Notas Entrada", "left": 207.2, "top": 2, "width": 69.8, "height": 6,
       "font": {"name": "Arial", "size": 14, "bold": true}, "alignment": "right"},
      {"type": "line", "left": 0, "top": 10, "width": "full", "height": 1}]},
    {"type": "detail", "height": 6, "components": [
      {"type": "dbText", "field": "CODE", "left": 0, "top": 0, "width": 20, "height": 5, "alignment": "right"},
      {"type": "dbText", "field": "NAME", "left": 30, "top": 0, "width": 60, "height": 5},
      {"type": "dbText", "field": "VALUE", "displayFormat": "#,0.00;(#,0.00\u0029", "left": 100, "top": 0, "width": 30,
       "height": 5, "alignment": "right"}]},
    {"type": "footer", "height": 10, "components": [
      {"type": "label", "caption": "Página", "left": 250, "top": 1, "width": 15, "height": 5},
      {"type": "systemVariable", "varType": "pageNo", "left": 266, "top": 1, "width": 10, "height": 5},
      {"type": "systemVariable", "varType": "pageNoDesc", "left": 0, "top": 1, "width": 40, "height": 5}]}]})";

} // namespace

class Output : public ReportFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        rows.Columns = {"CODE", "NAME", "VALUE"};
        rows.AddRow({1, "Parafuso sextavado", 1234.5});
        rows.AddRow({22, "Óleo lubrificante", -7.25});
        rows.AddRow({333, "Arruela", 0.0});
        Load(kSmall);
    }
    QTemporaryDir dir;
};

TEST_F(Output, ThePdfHoldsTheTextInOrderWithLiberationSansEmbedded)
{
    const QString file = dir.filePath("small.pdf");
    report->DeviceType = "PDF";
    report->PdfFileName = file.toStdString();
    report->Print();
    const QString text = RunTool("pdftotext", {"-layout", file, "-"});
    const QStringList expected{"Conferência Notas Entrada",
                               "1",
                               "Parafuso sextavado",
                               "1,234.50",
                               "22",
                               "Óleo lubrificante",
                               "(7.25)",
                               "333",
                               "Arruela",
                               "0.00",
                               "Página",
                               "1"};
    qsizetype at = 0;
    for (const QString& piece : expected) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << piece.toStdString() << " after offset " << at << " in:\n"
                            << text.toStdString();
        at = found + piece.size();
    }
    // One line of the PDF per item line, in the report's order.
    EXPECT_TRUE(text.contains(QRegularExpression("1\\s+Parafuso sextavado\\s+1,234.50")));
    const QString fonts = RunTool("pdffonts", {file});
    EXPECT_TRUE(fonts.contains("LiberationSans")) << fonts.toStdString(); // embedded: the "emb" column
    for (const QString& line : fonts.split('\n').mid(2)) {
        if (!line.trimmed().isEmpty()) {
            EXPECT_TRUE(line.contains(QRegularExpression("Identity-H\\s+yes\\b"))) << line.toStdString();
        }
    }
    EXPECT_EQ(RunTool("pdfinfo", {file}).count(QRegularExpression("Pages:\\s+1\\b")), 1);
}

TEST_F(Output, ThePrinterIsChosenThroughTheChooserAndACancelPrintsNothing)
{
    const QString file = dir.filePath("printer.pdf");
    std::vector<bool> asked;
    report->DeviceType = "Printer";
    report->ChoosePrinter = [&](QPrinter& printer, Report&, bool showDialog) {
        asked.push_back(showDialog);
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return asked.size() > 1; // the first request is cancelled
    };
    report->Print();
    EXPECT_FALSE(QFile::exists(file));
    report->ShowPrintDialog = false;
    report->Print();
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(RunTool("pdftotext", {file, "-"}).contains("Óleo lubrificante"));
}

// A print to a PDF file chosen in the print dialog is the engine's own PDF (as the "PDF" device type
// writes it), with the chosen page range; each generated page is told as it leaves.
TEST_F(Output, APdfPrinterWritesThroughThePdfDeviceWithItsPageRange)
{
    for (int i = 0; i < 100; ++i)
        rows.AddRow({1000 + i, "Item", i * 1.0});
    const QString file = dir.filePath("range.pdf");
    report->DeviceType = "Printer";
    report->ChoosePrinter = [&](QPrinter& printer, Report&, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    };
    std::vector<int> told;
    report->OnEndPage = [&](Report& r) { told.push_back(r.AbsolutePageNo()); };
    report->Print();
    ASSERT_GE(told.size(), 4u);
    for (size_t i = 0; i < told.size(); ++i)
        EXPECT_EQ(told[i], static_cast<int>(i) + 1);
    const QString info = RunTool("pdfinfo", {file});
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+zorva report engine"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();
}

TEST_F(Output, AnErrorInAHandlerEndsTheJobAndTheReportCanPrintAgain)
{
    const QString file = dir.filePath("fail.pdf");
    report->DeviceType = "PDF";
    report->PdfFileName = file.toStdString();
    int calls = 0;
    report->DetailBand().BeforePrint = [&](ReportBand&) {
        if (++calls == 2) throw EDatabaseError("ORA-00942: table or view does not exist");
    };
    EXPECT_THROW(report->Print(), EDatabaseError);
    EXPECT_FALSE(report->Printing());
    report->DetailBand().BeforePrint = nullptr;
    report->Print();
    EXPECT_TRUE(RunTool("pdftotext", {file, "-"}).contains("Arruela"));

    report->DeviceType = "Fax";
    EXPECT_THROW(report->Print(), Exception);
    report->DeviceType = "PDF";
    report->PdfFileName = dir.filePath("no/such/folder/x.pdf").toStdString();
    EXPECT_THROW(report->Print(), Exception);
}
