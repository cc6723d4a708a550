// Benchmark of the report engine on the standard banded workload: N documents of 150 item lines,
// A4 landscape, described in the engine's own layout format. It measures
//   - the CPU time (every thread of the process) to write the PDF, as the median over rotated rounds
//     of its ratio to a raw baseline that draws the same text runs straight onto QPdfWriter (and the
//     same with a sub-report per line): pdf_ratio; the wall time is printed beside it;
//   - the engine's own PDF writer against QPdfWriter on the same generated pages: writer_ratio;
//   - peak memory while writing the PDF;
//   - bytes held per page in the screen page cache;
//   - the time until a viewer shows page 1, for reports of 200 and of 2,000 pages;
//   - the module's preview window: the time from `Execute` until page 1 is painted (200 and 2,000
//     pages), the time from asking for the last page (as soon as page 1 shows) until the last page
//     of the 2,000-page report is painted, and the bytes the viewer holds per page with its outline
//     and thumbnails.
// Usage: report_bench [--pages N] [--rounds R] [--pdf-only] [--keep-pdf FILE]. The last line is
// key=value figures; --pdf-only stops after the PDF rounds (for profiling the PDF path) and prints only
// their figures; --keep-pdf copies the engine's PDF of the last round to FILE, to be looked at.
#include "platform/core/Format.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportViewer.h"
#include "platform/ui/Modal.h"
#include "src/forms/U_Preview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace zorva;

namespace {

constexpr int kLines = 150;
constexpr double kPt = 25.4 / 72.0;
const double kWidths[20] = {24, 50, 90, 24, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37, 37};

int CellValue(int d, int i, int j)
{
    return (d * 131 + i * 17 + j * 7) % 100000;
}

// Numbers in the layout's JSON and in the figures line: '.' whatever the user's locale.
std::string Num(double v, int decimals = 6)
{
    return zorva::DotFixed(v, decimals);
}

// The workload in the layout format; with `sub` each item line carries a sub-report of two rows.
std::string Layout(bool sub)
{
    auto pt = [](double v) { return Num(v * kPt); };
    std::string detail;
    double x = 0;
    for (int j = 0; j < 20; ++j) {
        if (j) detail += ",";
        detail += R"({"type": "dbText", "field": "C)" + std::to_string(j) + R"(", "left": )" + pt(x) +
                  R"(, "top": 0, "width": )" + pt(kWidths[j]) + R"(, "height": )" + pt(9) +
                  R"(, "font": {"name": "Arial", "size": 7.5}, "alignment": ")" + (j < 4 ? "left" : "right") +
                  "\"" + (j >= 4 ? R"(, "displayFormat": "0.00")" : "") + "}";
        x += kWidths[j];
    }
    if (sub)
        detail += R"(, {"type": "subReport", "name": "Sub", "left": )" + pt(24) + R"(, "top": )" + pt(10) +
                  R"(, "width": 100, "height": 3, "report": {"pipeline": "sub", "bands": [
              {"type": "detail", "height": )" +
                  pt(8) + R"(, "components": [
                {"type": "dbText", "field": "S0", "left": 0, "top": 0, "width": 40, "height": 3, "font": {"name": "Arial", "size": 6.5}},
                {"type": "dbText", "field": "S1", "displayFormat": "0.00", "alignment": "right", "left": 40, "top": 0, "width": 20, "height": 3, "font": {"name": "Arial", "size": 6.5}}]}]}})";
    const std::string bold9 = R"("font": {"name": "Arial", "size": 9, "bold": true})";
    return R"({"name": "Workload", "pipeline": "main",
      "printerSetup": {"paper": "A4", "orientation": "landscape", "margins": {"top": 10, "bottom": 10, "left": 10, "right": 10}},
      "bands": [
        {"type": "header", "height": )" +
           pt(30) + R"(, "components": [
          {"type": "label", "caption": "Benchmark report", "left": 0, "top": 0, "width": 100, "height": 6, "font": {"name": "Arial", "size": 12, "bold": true}},
          {"type": "systemVariable", "varType": "printDateTime", "displayFormat": "yyyy-mm-dd hh:nn", "left": 120, "top": 1, "width": 40, "height": 4, "font": {"name": "Arial", "size": 8}},
          {"type": "systemVariable", "varType": "pageNoDesc", "alignment": "right", "left": 220, "top": 1, "width": 55, "height": 4, "font": {"name": "Arial", "size": 8}},
          {"type": "line", "left": 0, "top": )" +
           pt(26) + R"(, "width": "full", "height": 1, "weight": 0.75}]},
        {"type": "detail", "height": )" +
           pt(10) + R"(, "printHeight": "dynamic", "components": [)" + detail + R"(]},
        {"type": "footer", "height": )" +
           pt(16) + R"(, "components": [
          {"type": "line", "left": 0, "top": 1, "width": "full", "height": 1, "weight": 0.5},
          {"type": "label", "caption": "Generated by the benchmark", "left": 0, "top": 2, "width": 80, "height": 4, "font": {"name": "Arial", "size": 7}}]}],
      "groups": [{"name": "Doc", "breakName": "DOC", "newPage": true, "reprintOnSubsequentPage": false,
        "header": {"height": )" +
           pt(24) + R"(, "components": [
          {"type": "shape", "left": 0, "top": 0, "width": "full", "height": )" +
           pt(22) + R"(, "brushColor": "#eeeeee", "penColor": "#000000", "penWidth": 0.5},
          {"type": "dbText", "field": "DOCNAME", "left": 2, "top": 2, "width": 60, "height": 5, )" +
           bold9 + R"(},
          {"type": "dbText", "field": "SUPPLIER", "left": 70, "top": 2, "width": 60, "height": 5, )" +
           bold9 + R"(},
          {"type": "dbText", "field": "DATE", "left": 140, "top": 2, "width": 60, "height": 5, )" +
           bold9 + R"(},
          {"type": "dbText", "field": "LINES", "alignment": "right", "left": 210, "top": 2, "width": 65, "height": 5, )" +
           bold9 +
           R"(}]},
        "footer": {"height": )" +
           pt(16) + R"(, "components": [
          {"type": "line", "left": 0, "top": 0.5, "width": "full", "height": 1, "weight": 0.75},
          {"type": "dbCalc", "field": "C4", "resetGroup": "Doc", "displayFormat": "0.00", "alignment": "right", "left": )" +
           pt(188) + R"(, "top": 1.5, "width": )" + pt(37) + R"(, "height": 4, )" + bold9 + R"(},
          {"type": "dbCalc", "field": "C5", "resetGroup": "Doc", "displayFormat": "0.00", "alignment": "right", "left": )" +
           pt(225) + R"(, "top": 1.5, "width": )" + pt(37) + R"(, "height": 4, )" + bold9 + R"(},
          {"type": "dbCalc", "field": "C6", "resetGroup": "Doc", "displayFormat": "0.00", "alignment": "right", "left": )" +
           pt(262) + R"(, "top": 1.5, "width": )" + pt(37) + R"(, "height": 4, )" + bold9 + R"(}]}}]})";
}

void FillRows(RowsPipeline& rows, int docs)
{
    rows.Columns = {"DOC", "DOCNAME", "SUPPLIER", "DATE", "LINES"};
    for (int j = 0; j < 20; ++j)
        rows.Columns.push_back("C" + std::to_string(j));
    char buf[64];
    for (int d = 0; d < docs; ++d)
        for (int i = 0; i < kLines; ++i) {
            std::vector<Value> row;
            std::snprintf(buf, sizeof buf, "Document D-%06d", d + 1);
            row.emplace_back(d);
            row.emplace_back(std::string_view(buf));
            std::snprintf(buf, sizeof buf, "Supplier %04d", (d * 37) % 10000);
            row.emplace_back(std::string_view(buf));
            std::snprintf(buf, sizeof buf, "Date 2024-%02d-%02d", d % 12 + 1, d % 28 + 1);
            row.emplace_back(std::string_view(buf));
            row.emplace_back("Lines " + std::to_string(kLines));
            row.emplace_back(i + 1);
            std::snprintf(buf, sizeof buf, "IT-%06d", CellValue(d, i, 1));
            row.emplace_back(std::string_view(buf));
            std::snprintf(buf, sizeof buf, "Article %05d", CellValue(d, i, 2));
            row.emplace_back(std::string_view(buf));
            row.emplace_back("PCS");
            for (int j = 4; j < 20; ++j)
                row.emplace_back(CellValue(d, i, j) / 100.0);
            rows.Rows.push_back(std::move(row));
        }
}

// Fixed rows of the sub-report, re-read from the first for every item line.
class SubRows : public RowsPipeline {
public:
    SubRows() : RowsPipeline("sub", {"S0", "S1"})
    {
        AddRow({"cost object 0001 - maintenance", 12.5});
        AddRow({"cost object 0002 - operations", 7.25});
    }
};

// The raw baseline: the same text runs, hand-paginated, straight onto QPdfWriter.
void Baseline(const QString& file, int docs)
{
    QPdfWriter writer(file);
    writer.setResolution(1200);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0)));
    QPainter p(&writer);
    const double k = 1200 / 25.4; // px per mm
    QFont cell = MakeQFont(ReportFont{"Arial", 7.5}), bold = MakeQFont(ReportFont{"Arial", 9, true}),
          title = MakeQFont(ReportFont{"Arial", 12, true}), small = MakeQFont(ReportFont{"Arial", 8});
    QFontMetricsF cellMetrics(cell, &writer);
    std::array<double, 128> adv{};
    for (int c = 32; c < 127; ++c)
        adv[c] = cellMetrics.horizontalAdvance(QChar(c));
    const double ascent = cellMetrics.ascent();
    const double top = 10, bottom = 210 - 10 - 16 * kPt, left = 10;
    int page = 0;
    char buf[64];
    auto newPage = [&] {
        if (page++) writer.newPage();
        p.setFont(title);
        p.drawText(QPointF(left * k, (top + 4) * k), "Benchmark report");
        p.setFont(small);
        p.drawText(QPointF(130 * k, (top + 4) * k), "2024-01-05 10:00");
        p.drawText(QPointF(250 * k, (top + 4) * k), QString("Page %1").arg(page));
        p.drawLine(QPointF(left * k, (top + 26 * kPt) * k), QPointF(287 * k, (top + 26 * kPt) * k));
        p.drawLine(QPointF(left * k, (bottom + 1) * k), QPointF(287 * k, (bottom + 1) * k));
        p.drawText(QPointF(left * k, (bottom + 5) * k), "Generated by the benchmark");
        return top + 30 * kPt;
    };
    for (int d = 0; d < docs; ++d) {
        double y = newPage();
        p.setPen(Qt::black);
        p.setBrush(QColor("#eeeeee"));
        p.drawRect(QRectF(left * k, y * k, 277 * k, 22 * kPt * k));
        p.setFont(bold);
        std::snprintf(buf, sizeof buf, "Document D-%06d", d + 1);
        p.drawText(QPointF((left + 2) * k, (y + 5) * k), buf);
        std::snprintf(buf, sizeof buf, "Supplier %04d", (d * 37) % 10000);
        p.drawText(QPointF((left + 70) * k, (y + 5) * k), buf);
        std::snprintf(buf, sizeof buf, "Date 2024-%02d-%02d", d % 12 + 1, d % 28 + 1);
        p.drawText(QPointF((left + 140) * k, (y + 5) * k), buf);
        p.drawText(QPointF((left + 260) * k, (y + 5) * k), QString("Lines %1").arg(kLines));
        y += 24 * kPt;
        p.setFont(cell);
        double sums[3] = {0, 0, 0};
        for (int i = 0; i < kLines; ++i) {
            if (y + 10 * kPt > bottom) {
                y = newPage();
                p.setFont(cell);
            }
            double x = left;
            for (int j = 0; j < 20; ++j) {
                const int v = CellValue(d, i, j);
                if (j == 0)
                    std::snprintf(buf, sizeof buf, "%d", i + 1);
                else if (j == 1)
                    std::snprintf(buf, sizeof buf, "IT-%06d", v);
                else if (j == 2)
                    std::snprintf(buf, sizeof buf, "Article %05d", v);
                else if (j == 3)
                    std::snprintf(buf, sizeof buf, "PCS");
                else
                    std::snprintf(buf, sizeof buf, "%d.%02d", v / 100, v % 100);
                if (j >= 4 && j <= 6) sums[j - 4] += v / 100.0;
                double tx = x * k;
                if (j >= 4) {
                    double w = 0;
                    for (const char* c = buf; *c; ++c)
                        w += adv[static_cast<unsigned char>(*c)];
                    tx = (x + kWidths[j] * kPt) * k - w;
                }
                p.drawText(QPointF(tx, y * k + ascent), QString::fromLatin1(buf));
                x += kWidths[j] * kPt;
            }
            y += 10 * kPt;
        }
        if (y + 16 * kPt > bottom) y = newPage();
        p.drawLine(QPointF(left * k, (y + 0.5) * k), QPointF(287 * k, (y + 0.5) * k));
        p.setFont(bold);
        for (int s = 0; s < 3; ++s)
            p.drawText(QPointF((left + (188 + 37 * s) * kPt) * k, (y + 5) * k),
                       QString::number(sums[s], 'f', 2));
    }
}

long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Engine {
    RowsPipeline rows{"main"};
    SubRows sub;
    Report report;
    Engine(int docs, bool withSub)
    {
        FillRows(rows, docs);
        report.RegisterPipeline("main", &rows);
        report.RegisterPipeline("sub", &sub);
        LoadReportLayout(report, Layout(withSub));
    }
};

// CPU milliseconds of the whole process, every thread of it: the machines are shared, so wall time
// measures the neighbours too, and work moved to another thread (the PDF writer's) is still work.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Timing {
    double cpuMs = 0, wallMs = 0;
};

template <class Job>
Timing Time(Job job)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu = CpuMs();
    job();
    return {CpuMs() - cpu, wall.nsecsElapsed() / 1e6};
}

Timing TimePdf(Engine& e, const QString& file)
{
    return Time([&] {
        e.report.DeviceType = "PDF";
        e.report.PdfFileName = file.toStdString();
        // A progress display as a window keeps one: told at every page and row, it looks at the
        // clock and shows something a few times a second.
        QElapsedTimer t;
        t.start();
        qint64 shownAt = 0;
        int shown = 0; // what a window would have shown
        e.report.OnProgress = [&](const ReportProgress&) {
            if (t.elapsed() - shownAt >= 100) {
                shownAt = t.elapsed();
                ++shown;
            }
            return true;
        };
        e.report.Print();
        e.report.OnProgress = nullptr;
    });
}

Timing TimeBaseline(const QString& file, int docs)
{
    return Time([&] { Baseline(file, docs); });
}

double FirstPageMs(int docs)
{
    Engine e(docs, false);
    ReportViewer viewer;
    viewer.resize(1000, 700);
    viewer.show();
    viewer.SetReport(&e.report);
    QElapsedTimer t;
    double first = -1;
    QObject::connect(&viewer.Device(), &ScreenDevice::pageAdded, [&](int pageNo) {
        if (pageNo != 1) return;
        viewer.PageArea()->repaint(); // page 1 painted on screen
        first = t.nsecsElapsed() / 1e6;
        e.report.Cancel(); // the rest of the report is not what is measured here
    });
    t.start();
    e.report.PrintToDevices();
    return first;
}

struct PreviewFigures {
    double firstMs = -1;      // Execute until page 1 is painted
    double lastMs = -1;       // asking for the last page until it is painted
    double lastCachedMs = -1; // the same once every page exists
    double heldKbPerPage = 0;
};

// Opens the preview window on the workload as the report run does. With `toLast` the user asks for
// the last page as soon as page 1 shows, and the whole report is generated; otherwise generation stops
// after page 1.
PreviewFigures PreviewRun(int docs, bool toLast)
{
    Engine e(docs, false);
    PreviewFigures f;
    auto* preview = CreateForm<sup055::TF_Preview>();
    ReportViewer& viewer = *preview->ppViewer1;
    QElapsedTimer sinceExecute, sinceAsked;
    QObject::connect(&viewer.Device(), &ScreenDevice::pageAdded, [&](int pageNo) {
        if (pageNo != 1) return;
        viewer.PageArea()->repaint();
        f.firstMs = sinceExecute.nsecsElapsed() / 1e6;
        if (!toLast) {
            e.report.Cancel();
            return;
        }
        sinceAsked.start();
        preview->SpeedButton6->Click();
    });
    QObject::connect(&viewer, &ReportViewer::pageChanged, [&](int pageNo) {
        if (!toLast || pageNo == 1 || f.lastMs >= 0) return;
        viewer.PageArea()->repaint();
        f.lastMs = sinceAsked.nsecsElapsed() / 1e6;
    });
    ScopedModalHook hook([&](ModalRequest& r) -> int {
        if (r.kind != ModalRequest::Kind::Form) return mrCancel;
        // The window opens with the focus in the page field, which generates the pages.
        QElapsedTimer wait;
        wait.start();
        while (!preview->IsExecuted() && wait.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (toLast) {
            for (int i = 0; i < 20; ++i) // the thumbnails in view render, one per event-loop turn
                QApplication::processEvents();
            const int pages = viewer.PageCount();
            f.heldKbPerPage = viewer.HeldBytes() / 1024.0 / std::max(1, pages);
            viewer.FirstPage();
            viewer.PageArea()->repaint();
            QElapsedTimer t;
            t.start();
            preview->SpeedButton6->Click();
            viewer.PageArea()->repaint();
            f.lastCachedMs = t.nsecsElapsed() / 1e6;
        }
        return mrCancel;
    });
    sinceExecute.start();
    preview->Execute(e.report);
    preview->Free();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int pages = 2000, rounds = 5;
    bool pdfOnly = false;
    QString keepPdf;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pdf-only"))
            pdfOnly = true;
        else if (!std::strcmp(argv[i], "--pages") && i + 1 < argc)
            pages = std::max(4, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep-pdf") && i + 1 < argc)
            keepPdf = QString::fromLocal8Bit(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: report_bench [--pages N] [--rounds R] [--pdf-only] [--keep-pdf FILE]\n");
            return 64;
        }
    }
    const int docs = std::max(1, pages / 4); // 150 lines make 4 pages
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.pdf"), raw = dir.filePath("raw.pdf");

    // PDF: rotated rounds, each round's ratio to the baseline of the same round.
    std::vector<double> ratios, subRatios;
    double peakMb = 0;
    for (int r = 0; r < rounds; ++r) {
        Engine e(docs, false);
        Timing ours1, raw1;
        ResetPeak();
        const long before = StatusKb("VmRSS:");
        if (r % 2 == 0) {
            ours1 = TimePdf(e, ours);
            peakMb = std::max(peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
            raw1 = TimeBaseline(raw, docs);
        } else {
            raw1 = TimeBaseline(raw, docs);
            ResetPeak();
            ours1 = TimePdf(e, ours);
            peakMb = std::max(peakMb, (StatusKb("VmHWM:") - before) / 1024.0);
        }
        ratios.push_back(ours1.cpuMs / raw1.cpuMs);
        std::printf("round %d: engine %s CPU ms (%s ms wall), raw %s CPU ms (%s ms wall), ratio %s\n", r + 1,
                    Num(ours1.cpuMs, 0).c_str(), Num(ours1.wallMs, 0).c_str(), Num(raw1.cpuMs, 0).c_str(),
                    Num(raw1.wallMs, 0).c_str(), Num(ours1.cpuMs / raw1.cpuMs, 3).c_str());
        std::fflush(stdout);
    }
    // The writers alone on the same pages: the engine's own PDF writer against QPdfWriter, the pages
    // generated once beforehand.
    std::vector<double> writerRatios;
    {
        Engine e(docs, false);
        e.report.PrintToDevices();
        const ScreenDevice& cache = e.report.PageCache();
        for (int r = 0; r < rounds; ++r) {
            auto own = [&] {
                return Time([&] {
                    PdfDevice device(ours);
                    cache.SendTo(device, e.report);
                });
            };
            auto qt = [&] {
                return Time([&] {
                    QtPdfDevice device(raw);
                    cache.SendTo(device, e.report);
                });
            };
            Timing o, q;
            if (r % 2 == 0) {
                o = own();
                q = qt();
            } else {
                q = qt();
                o = own();
            }
            writerRatios.push_back(o.cpuMs / q.cpuMs);
            std::printf("writers round %d: own %s CPU ms (%s ms wall), QPdfWriter %s CPU ms (%s ms wall), "
                        "ratio %s, %s KB a page against %s\n",
                        r + 1, Num(o.cpuMs, 0).c_str(), Num(o.wallMs, 0).c_str(), Num(q.cpuMs, 0).c_str(),
                        Num(q.wallMs, 0).c_str(), Num(o.cpuMs / q.cpuMs, 3).c_str(),
                        Num(QFile(ours).size() / 1024.0 / cache.PageCount(), 2).c_str(),
                        Num(QFile(raw).size() / 1024.0 / cache.PageCount(), 2).c_str());
            std::fflush(stdout);
        }
    }
    if (!keepPdf.isEmpty()) {
        QFile::remove(keepPdf);
        QFile::copy(ours, keepPdf);
    }
    if (pdfOnly) {
        std::printf("pdf_ratio=%s writer_ratio=%s pdf_peak_mb=%s\n", Num(Median(ratios), 3).c_str(),
                    Num(Median(writerRatios), 3).c_str(), Num(peakMb, 1).c_str());
        return 0;
    }
    const int subDocs = std::max(1, docs / 4);
    for (int r = 0; r < std::max(1, rounds / 2); ++r) {
        Engine e(subDocs, true);
        const double rawMs = TimeBaseline(raw, subDocs).cpuMs;
        const double oursMs = TimePdf(e, ours).cpuMs;
        subRatios.push_back(oursMs / rawMs);
        std::printf("sub-report round %d: engine %.0f ms (%d documents with a sub-report per line), raw "
                    "without %.0f ms\n",
                    r + 1, oursMs, subDocs, rawMs);
    }

    // Page cache: bytes held per page.
    double cachedKb = 0;
    {
        Engine e(docs, false);
        const long before = StatusKb("VmRSS:");
        e.report.PrintToDevices();
        ScreenDevice& cache = e.report.PageCache();
        cachedKb = cache.ByteSize() / 1024.0 / cache.PageCount();
        std::printf("page cache: %d pages, %.1f KB a page held, RSS grew %.1f MB\n", cache.PageCount(),
                    cachedKb, (StatusKb("VmRSS:") - before) / 1024.0);
    }
    FirstPageMs(1); // fonts and the window system warm up first
    const double first200 = FirstPageMs(50);
    const double first2000 = FirstPageMs(500);
    PreviewRun(1, false); // the window's first showing warms up its fonts and styles
    std::vector<double> p200, p2000;
    for (int r = 0; r < rounds; ++r) {
        p200.push_back(PreviewRun(std::max(1, docs / 10), false).firstMs);
        p2000.push_back(PreviewRun(docs, false).firstMs);
    }
    const PreviewFigures full = PreviewRun(docs, true);
    std::printf("preview: Execute to page 1 painted %s ms (%d pages) and %s ms (%d pages); last page %s ms "
                "after asking while generating, %s ms once generated; %s KB held a page\n",
                Num(Median(p200), 1).c_str(), std::max(1, docs / 10) * 4, Num(Median(p2000), 1).c_str(),
                docs * 4, Num(full.lastMs, 1).c_str(), Num(full.lastCachedMs, 1).c_str(),
                Num(full.heldKbPerPage, 1).c_str());
    std::printf(
        "pdf_ratio=%s writer_ratio=%s pdf_peak_mb=%s cached_page_kb=%s first_page_ms_200=%s first_page_ms_2000=%s "
        "pdf_ratio_subreport=%s preview_first_ms_200=%s preview_first_ms_2000=%s preview_last_ms_2000=%s "
        "preview_cached_page_kb=%s\n",
        Num(Median(ratios), 3).c_str(), Num(Median(writerRatios), 3).c_str(), Num(peakMb, 1).c_str(),
        Num(cachedKb, 1).c_str(),
        Num(first200, 1).c_str(), Num(first2000, 1).c_str(), Num(Median(subRatios), 3).c_str(),
        Num(Median(p200), 1).c_str(), Num(Median(p2000), 1).c_str(), Num(full.lastMs, 1).c_str(),
        Num(full.heldKbPerPage, 1).c_str());
    return 0;
}
