// The whole report "Conferência Notas Entrada" to PDF over sample databases of 1,000 and 10,000
// invoices (seed 1, about eight item lines each), through the code path of `zorva report`.
//
// Each round, in rotated order of sizes, runs two processes per size:
// - `zorva report` itself (the same executable scripts run): its wall time and peak resident memory;
// - this program in child mode, which runs the same job in-process (ReportRun: the module's window,
//   its run, its queries, layout and band handlers) with two instruments: a connection that marks
//   every prepare, bind, execute and fetch the module does as data time, and a PDF device that
//   times the writing of each page (PDF). Page generation is the print's time less both. Data time
//   is sampled (a timer on the thread's CPU time, every kSamplePeriodNs, counts where it finds the
//   thread): reading the thread's CPU clock costs microseconds here, and around each of the
//   hundreds of thousands of data calls that cost was a large part of what it measured. At 1,000 invoices the
//   child also keeps the pages and writes their display lists to a second PDF alone: the baseline of
//   `full_ratio` = whole run / the same pages written alone through QPdfWriter, in the same run.
// Times are CPU seconds of the whole process, every thread counted (the machines are shared: wall time
// would measure the neighbours too); the wall time of `zorva report` is printed beside them.
// Medians over the rounds are printed; the last line is key=value figures.
//
// usage: full_report_bench [--invoices N] [--rounds R] [--keep-pdf DIR]
// --keep-pdf leaves in DIR the 1,000-invoice report as written (engine.pdf) and the same pages
// through QPdfWriter (qpdfwriter.pdf), to compare them.
#include "apps/zorva/ReportRun.h"

#include "platform/core/Format.h"
#include "platform/db/Driver.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDevices.h"
#include "sampledb/SampleDatabase.h"
#include "sampledb/SampleRoutines.h"

#include <QApplication>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFrom = "01/01/2024";
constexpr const char* kTo = "31/12/2024";
constexpr int kRatioInvoices = 1000; // the size whose pages are also written to PDF alone

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU seconds of the whole process, every thread of it: the machines are shared and busy, so wall
// time measures the neighbours as much as the report, and work moved to another thread (the PDF
// writer's) is still work.
double CpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string Fixed(double value, int decimals)
{
    // Figures for scripts: always a decimal point, whatever the locale.
    char buffer[64];
    const long long scale = decimals == 0 ? 1 : decimals == 1 ? 10 : decimals == 2 ? 100 : 1000;
    const long long n = std::llround(value * static_cast<double>(scale));
    if (decimals == 0) {
        std::snprintf(buffer, sizeof buffer, "%lld", n);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s%lld.%0*lld", n < 0 ? "-" : "", std::llabs(n) / scale,
                      decimals, std::llabs(n) % scale);
    }
    return buffer;
}

// ---- child mode: one run in this process, instrumented ----

constexpr long kSamplePeriodNs = 1000000; // of the report thread's CPU time

// Data samples and executions per statement text (the first line of it), to say what dominates.
struct TextCost {
    std::atomic<long> samples{0};
    long executions = 0;
};
std::map<std::string, TextCost> costs;
std::atomic<long> dataSamples{0};
// The text whose data call the thread is in, or null.
std::atomic<TextCost*> inData{nullptr};

double DataSeconds()
{
    return static_cast<double>(dataSamples.load()) * static_cast<double>(kSamplePeriodNs) / 1e9;
}

timer_t sampler;

// The kernel looks at CPU-time timers at its clock tick: one signal may stand for several periods.
void OnSample(int)
{
    const long periods = 1 + std::max(0, timer_getoverrun(sampler));
    if (TextCost* cost = inData.load(std::memory_order_relaxed)) {
        cost->samples.fetch_add(periods, std::memory_order_relaxed);
        dataSamples.fetch_add(periods, std::memory_order_relaxed);
    }
}

// Starts the sampling of this thread's CPU time.
bool StartSampling()
{
    struct sigaction action {};
    action.sa_handler = OnSample;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0) return false;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGPROF;
    event._sigev_un._tid = gettid(); // sigev_notify_thread_id, which this C library does not name
    if (timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &sampler) != 0) return false;
    itimerspec period{};
    period.it_interval.tv_nsec = kSamplePeriodNs;
    period.it_value.tv_nsec = kSamplePeriodNs;
    return timer_settime(sampler, 0, &period, nullptr) == 0;
}

// Marks the thread as in a data call of `cost`'s text while it lives.
struct InData {
    explicit InData(TextCost& cost) : previous_(inData.exchange(&cost)) {}
    ~InData() { inData.store(previous_); }
    TextCost* previous_;
};

struct Timed {
    explicit Timed(double& total) : total_(total), start_(CpuNow()) {}
    ~Timed() { total_ += CpuNow() - start_; }
    double& total_;
    double start_;
};

class TimedStatement : public zorva::Statement {
public:
    TimedStatement(std::unique_ptr<zorva::Statement> inner, TextCost& cost)
        : inner_(std::move(inner)), cost_(cost)
    {
    }
    const std::vector<std::string>& ParamNames() const override { return inner_->ParamNames(); }
    void Bind(std::string_view name, const zorva::Value& value, zorva::BindType type) override
    {
        InData d(cost_);
        inner_->Bind(name, value, type);
    }
    void Execute() override
    {
        {
            InData d(cost_);
            inner_->Execute();
        }
        ++cost_.executions;
    }
    int ColumnCount() const override { return inner_->ColumnCount(); }
    const zorva::ColumnInfo& Column(int index) const override { return inner_->Column(index); }
    bool Fetch(std::vector<zorva::Value>& row) override
    {
        InData d(cost_);
        return inner_->Fetch(row);
    }
    std::int64_t RowsAffected() const override { return inner_->RowsAffected(); }
    void Reset() override
    {
        InData d(cost_);
        inner_->Reset();
    }

private:
    std::unique_ptr<zorva::Statement> inner_;
    TextCost& cost_;
};

class TimedConnection : public zorva::Connection {
public:
    explicit TimedConnection(zorva::Connection& inner) : inner_(inner) { SessionName = inner.SessionName; }
    std::unique_ptr<zorva::Statement> Prepare(const std::string& sql) override
    {
        std::string key = sql.substr(0, std::min(sql.find('\n'), size_t{70}));
        TextCost& cost = costs[key];
        InData d(cost);
        return std::make_unique<TimedStatement>(inner_.Prepare(sql), cost);
    }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void Close() override { inner_.Close(); }
    std::string UserName() const override { return inner_.UserName(); }

private:
    zorva::Connection& inner_;
};

// The report's PDF device, keeping the pages for the baseline. Its writer runs on a thread of its own,
// whose CPU time is the PDF's share.
class KeptPdf : public zorva::PdfDevice {
public:
    KeptPdf(QString file, bool keep) : PdfDevice(std::move(file)), keep_(keep) {}
    void ReceivePage(const std::shared_ptr<zorva::ReportPage>& page) override
    {
        PdfDevice::ReceivePage(page);
        if (keep_) pages.push_back(page);
    }
    std::vector<std::shared_ptr<zorva::ReportPage>> pages;

private:
    bool keep_;
};

class Instruments : public zorva::app::ReportWatcher {
public:
    explicit Instruments(bool keepPages) : keep_(keepPages) {}
    zorva::Connection& HandOver(zorva::Connection& host) override
    {
        timed_ = std::make_unique<TimedConnection>(host);
        return *timed_;
    }
    bool Print(zorva::Report& report, const QString& pdfFile) override
    {
        dataBeforePrint = DataSeconds();
        KeptPdf pdf(pdfFile, keep_);
        const double start = CpuNow();
        report.PrintTo({&pdf});
        printSeconds = CpuNow() - start;
        pdfSeconds = pdf.WriterCpuSeconds();
        dataInPrint = DataSeconds() - dataBeforePrint;
        if (keep_) {
            // The same display lists to a PDF of their own, nothing else running.
            zorva::Report setup;
            setup.Setup = report.Setup;
            zorva::QtPdfDevice alone(pdfFile + QStringLiteral(".alone.pdf"));
            const double t0 = CpuNow();
            alone.StartJob(setup);
            for (auto& page : pdf.pages)
                alone.ReceivePage(page);
            alone.EndJob(true);
            pdfAloneSeconds = CpuNow() - t0;
            if (keepDir.empty()) {
                fs::remove((pdfFile + QStringLiteral(".alone.pdf")).toStdString());
            } else {
                // Both files of the same pages, to compare what the two writers print.
                fs::rename((pdfFile + QStringLiteral(".alone.pdf")).toStdString(), keepDir + "/qpdfwriter.pdf");
            }
        }
        return true;
    }
    double dataBeforePrint = 0, dataInPrint = 0, printSeconds = 0, pdfSeconds = 0, pdfAloneSeconds = 0;
    std::string keepDir;

private:
    bool keep_;
    std::unique_ptr<TimedConnection> timed_;
};

int Child(int argc, char** argv, const std::string& db, const std::string& pdf, bool keepPages,
          const std::string& keepDir)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The sample database's stored routines, as the zorva executable registers them.
    zorva::sampledb::RegisterSampleRoutines();
    zorva::app::ReportRequest request;
    request.DbFile = db;
    request.From = kFrom;
    request.To = kTo;
    request.PdfFile = QString::fromStdString(pdf);
    Instruments instruments(keepPages);
    instruments.keepDir = keepDir;
    if (!StartSampling()) {
        std::fprintf(stderr, "full_report_bench: cannot sample the thread's CPU time\n");
        return 1;
    }
    const double start = CpuNow();
    const auto outcome = zorva::app::RunReport(request, &instruments);
    // The PDF-alone pass ran inside the print: it is no part of the run.
    const double total = CpuNow() - start - instruments.pdfAloneSeconds;
    if (!keepDir.empty() && keepPages)
        fs::copy_file(pdf, keepDir + "/engine.pdf", fs::copy_options::overwrite_existing);
    fs::remove(pdf);
    if (outcome.State != zorva::app::ReportOutcome::Status::Written) {
        std::fprintf(stderr, "full_report_bench: the report failed: %s\n", outcome.Message.c_str());
        return 1;
    }
    const double generation = instruments.printSeconds - instruments.dataInPrint - instruments.pdfSeconds;
    struct Line {
        const std::string* text;
        double seconds;
        long executions;
    };
    std::vector<Line> top;
    for (const auto& [text, cost] : costs)
        top.push_back(
            {&text, static_cast<double>(cost.samples.load()) * kSamplePeriodNs / 1e9, cost.executions});
    std::sort(top.begin(), top.end(), [](const Line& a, const Line& b) { return a.seconds > b.seconds; });
    for (size_t i = 0; i < top.size() && i < 5; ++i)
        std::fprintf(stderr, "  data: %s s in %ld runs of \"%s\"\n", Fixed(top[i].seconds, 2).c_str(),
                     top[i].executions, top[i].text->c_str());
    std::printf("total=%s data=%s generation=%s pdf=%s pdf_alone=%s pages=%d\n", Fixed(total, 3).c_str(),
                Fixed(DataSeconds(), 3).c_str(), Fixed(generation, 3).c_str(),
                Fixed(instruments.pdfSeconds, 3).c_str(), Fixed(instruments.pdfAloneSeconds, 3).c_str(),
                outcome.Pages);
    return 0;
}

// ---- parent mode ----

std::string SelfPath()
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

struct ProcessRun {
    double seconds = 0; // CPU, user and system
    double wallSeconds = 0;
    double peakMb = 0;
    std::string out;
    bool ok = false;
};

ProcessRun Spawn(const std::vector<std::string>& args)
{
    int pipeFds[2];
    ProcessRun run;
    if (pipe(pipeFds) != 0) return run;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = Seconds(start);
    run.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// key=value pairs of a line.
std::map<std::string, double> Figures(const std::string& line)
{
    std::map<std::string, double> out;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = std::min(line.find_first_of(" \n", at), line.size());
        const std::string pair = line.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            // Written by this program with a decimal point: read it back without the locale.
            double value = 0;
            if (zorva::TryParseDotNumber(std::string_view(pair).substr(eq + 1), value))
                out[pair.substr(0, eq)] = value;
        }
        at = end + 1;
    }
    return out;
}

std::string RolePassword()
{
    std::random_device device;
    std::string p;
    p += "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[device() % 26]; // an identifier begins with a letter
    for (int i = 1; i < 29; ++i)
        p += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[device() % 36];
    return p;
}

struct SizeFigures {
    std::vector<double> commandSeconds, commandWall, peakMb, total, data, generation, pdf, pdfAlone;
    int pages = 0;
};

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes{1000, 10000};
    int rounds = 3;
    std::string childDb, childPdf, keepDir;
    bool keepPages = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--invoices" && i + 1 < argc)
            sizes = {std::atoi(argv[++i])};
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--child-db" && i + 1 < argc)
            childDb = argv[++i];
        else if (a == "--child-pdf" && i + 1 < argc)
            childPdf = argv[++i];
        else if (a == "--keep-pages")
            keepPages = true;
        else if (a == "--keep-pdf" && i + 1 < argc)
            keepDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: full_report_bench [--invoices N] [--rounds R] [--keep-pdf DIR]\n");
            return 64;
        }
    }
    if (!childDb.empty()) return Child(argc, argv, childDb, childPdf, keepPages, keepDir);

    const std::string self = SelfPath();
    const std::string zorva = fs::path(self).parent_path() / "zorva";
    const fs::path folder = fs::temp_directory_path() / ("full_report_bench." + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string password = RolePassword();
    setenv("ZORVA_ROLE_PASSWORD", password.c_str(), 1);

    std::map<int, std::string> databases;
    for (int size : sizes) {
        zorva::sampledb::SampleOptions options;
        options.OutFile = (folder / ("sample" + std::to_string(size) + ".db")).string();
        options.Invoices = size;
        options.GeneratorKey = 1;
        options.RolePassword = password;
        const auto start = Clock::now();
        zorva::sampledb::CreateSampleDatabase(options);
        std::printf("sample database of %d invoices: %s s\n", size, Fixed(Seconds(start), 1).c_str());
        databases[size] = options.OutFile;
    }
    std::fflush(stdout);

    std::map<int, SizeFigures> figures;
    const std::string pdf = (folder / "report.pdf").string();
    for (int round = 0; round < rounds; ++round) {
        std::vector<int> order = sizes;
        std::rotate(order.begin(), order.begin() + (round % order.size()), order.end());
        for (int size : order) {
            SizeFigures& f = figures[size];
            const ProcessRun command =
                Spawn({zorva, "report", "--db", databases[size], "--from", kFrom, "--to", kTo, "--pdf", pdf});
            std::vector<std::string> childArgs{self, "--child-db", databases[size], "--child-pdf", pdf};
            if (size == kRatioInvoices) childArgs.push_back("--keep-pages");
            if (size == kRatioInvoices && !keepDir.empty()) childArgs.insert(childArgs.end(), {"--keep-pdf", keepDir});
            const ProcessRun child = Spawn(childArgs);
            fs::remove(pdf);
            if (!command.ok || !child.ok) {
                std::fprintf(stderr, "full_report_bench: a run of %d invoices failed\n%s%s", size,
                             command.out.c_str(), child.out.c_str());
                fs::remove_all(folder);
                return 1;
            }
            auto c = Figures(child.out);
            f.commandSeconds.push_back(command.seconds);
            f.commandWall.push_back(command.wallSeconds);
            f.peakMb.push_back(command.peakMb);
            f.total.push_back(c["total"]);
            f.data.push_back(c["data"]);
            f.generation.push_back(c["generation"]);
            f.pdf.push_back(c["pdf"]);
            if (c["pdf_alone"] > 0) f.pdfAlone.push_back(c["pdf_alone"]);
            f.pages = static_cast<int>(c["pages"]);
            std::printf(
                "round %d, %d invoices: zorva report %s CPU s (%s s wall), peak %s MB; in-process %s CPU s "
                "(data %s, pages %s, PDF %s%s)\n",
                round + 1, size, Fixed(command.seconds, 2).c_str(), Fixed(command.wallSeconds, 1).c_str(),
                Fixed(command.peakMb, 1).c_str(), Fixed(c["total"], 2).c_str(), Fixed(c["data"], 2).c_str(),
                Fixed(c["generation"], 2).c_str(), Fixed(c["pdf"], 2).c_str(),
                c["pdf_alone"] > 0 ? (", PDF alone " + Fixed(c["pdf_alone"], 2)).c_str() : "");
            std::fflush(stdout);
        }
    }
    fs::remove_all(folder);

    std::string keys;
    for (int size : sizes) {
        const SizeFigures& f = figures[size];
        const double total = Median(f.total);
        const double perThousand = total / size * 1000;
        std::printf("\n%d invoices, %d pages (medians of %d rounds, CPU seconds of the process):\n",
                    size, f.pages, rounds);
        std::printf("  whole run in-process %s s: %s s per 1,000 invoices, %s pages/s\n",
                    Fixed(total, 2).c_str(), Fixed(perThousand, 2).c_str(),
                    Fixed(f.pages / total, 1).c_str());
        std::printf(
            "  split: data %s s, page generation %s s, PDF writing %s s, the rest (start-up, window) %s s\n",
            Fixed(Median(f.data), 2).c_str(), Fixed(Median(f.generation), 2).c_str(),
            Fixed(Median(f.pdf), 2).c_str(),
            Fixed(total - Median(f.data) - Median(f.generation) - Median(f.pdf), 2).c_str());
        std::printf("  zorva report: %s CPU s (%s s wall), peak resident memory %s MB\n",
                    Fixed(Median(f.commandSeconds), 2).c_str(), Fixed(Median(f.commandWall), 2).c_str(),
                    Fixed(Median(f.peakMb), 1).c_str());
        const std::string n = std::to_string(size);
        keys += " report_peak_mb_" + n + "=" + Fixed(Median(f.peakMb), 1);
        keys += " seconds_per_1000_" + n + "=" + Fixed(perThousand, 2);
        keys += " command_cpu_" + n + "=" + Fixed(Median(f.commandSeconds), 2);
        keys += " command_wall_" + n + "=" + Fixed(Median(f.commandWall), 2);
        keys += " pages_per_second_" + n + "=" + Fixed(f.pages / total, 1);
        keys += " data_share_" + n + "=" + Fixed(Median(f.data) / total, 3);
        keys += " generation_share_" + n + "=" + Fixed(Median(f.generation) / total, 3);
        keys += " pdf_share_" + n + "=" + Fixed(Median(f.pdf) / total, 3);
        if (!f.pdfAlone.empty()) {
            std::vector<double> ratios;
            for (size_t i = 0; i < f.total.size() && i < f.pdfAlone.size(); ++i)
                ratios.push_back(f.total[i] / f.pdfAlone[i]);
            std::printf("  PDF alone %s s: full_ratio %s\n", Fixed(Median(f.pdfAlone), 2).c_str(),
                        Fixed(Median(ratios), 3).c_str());
            keys = " full_ratio=" + Fixed(Median(ratios), 3) + keys;
        }
    }
    if (figures.count(1000) && figures.count(10000))
        keys += " peak_growth=" + Fixed(Median(figures[10000].peakMb) / Median(figures[1000].peakMb), 2);
    std::printf("%s\n", keys.substr(1).c_str());
    return 0;
}
