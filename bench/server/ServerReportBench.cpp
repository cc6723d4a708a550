// The whole report "Conferência Notas Entrada" to PDF, through the code path of `zorva report`, on
// the same sample of N invoices (seed 1) as an embedded file and on a PostgreSQL server: over the
// server's Unix socket, and through a loopback TCP relay that holds every chunk of bytes 1 ms each
// way (DelayRelay: an office network, on a kernel without netem).
//
// The bench starts a throwaway cluster of its own (scripts/pg.sh) and stops it however it ends,
// writes both samples with `zorva sample-db`, then runs the three variants in rounds, each round
// starting with another variant. Each run is a process of its own (this program in child mode, which
// runs the report in-process exactly as `zorva report` does and prints the driver's round trips):
// its wall time, its CPU time (the client's: the server's processes are not counted) and its peak
// resident memory are measured from outside. Medians over the rounds; the last line is key=value
// figures: pg_ratio_socket and pg_ratio_relay (server run / embedded run, wall time),
// round_trips_per_invoice (requests the driver sent and waited for, over the relay, per invoice) and
// pg_report_peak_mb (the highest peak of the server runs).
//
// usage: server_report_bench [--invoices N] [--rounds R]
#include "apps/zorva/ReportRun.h"
#include "bench/server/BenchShell.h"
#include "bench/server/DelayRelay.h"

#include "platform/core/Format.h"
#include "platform/pg/PgDriver.h"
#include "sampledb/SampleRoutines.h"

#include <QApplication>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using zorva::DotFixed;

namespace {

constexpr const char* kFrom = "01/01/2024";
constexpr const char* kTo = "31/12/2024";
constexpr double kDelayMs = 1.0;
constexpr const char* kDatabase = "zorva_report_bench";

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// ---- child mode: one run of the report in this process ----

int Child(int argc, char** argv, const std::string& db, const std::string& pdf)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The embedded sample's stored routines, as the zorva executable registers them.
    zorva::sampledb::RegisterSampleRoutines();
    zorva::app::ReportRequest request;
    request.DbFile = db;
    request.From = kFrom;
    request.To = kTo;
    request.PdfFile = QString::fromStdString(pdf);
    const std::uint64_t before = zorva::PgRoundTrips();
    const auto outcome = zorva::app::RunReport(request);
    if (outcome.State != zorva::app::ReportOutcome::Status::Written) {
        std::fprintf(stderr, "server_report_bench: the report failed: %s\n%s\n", outcome.Message.c_str(),
                     outcome.Technical.c_str());
        return 1;
    }
    std::printf("round_trips=%llu pages=%d\n",
                static_cast<unsigned long long>(zorva::PgRoundTrips() - before), outcome.Pages);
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
    double cpu = 0; // user and system
    double wall = 0;
    double peakMb = 0;
    std::string out;
    bool ok = false;
};

pid_t runningChild = 0; // the run in progress, ended with the bench

ProcessRun Spawn(const std::vector<std::string>& args)
{
    int fds[2];
    ProcessRun run;
    if (pipe(fds) != 0) return run;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    runningChild = pid;
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    runningChild = 0;
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

using zorva::bench::LineValue;
using zorva::bench::Shell;

// A key of libpq's key=value address.
std::string AddressKey(const std::string& address, const std::string& key)
{
    for (size_t at = 0; at < address.size();) {
        const size_t end = std::min(address.find(' ', at), address.size());
        const std::string pair = address.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return "";
}

// The throwaway cluster and the bench's folder, gone at every way out this process has: a return
// from main, exit, and the signals that end a run from the terminal (which end the run in progress).
std::string clusterRoot;
fs::path benchFolder;

void CleanUp()
{
    if (!benchFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(std::exchange(benchFolder, fs::path()), ignored);
    }
    if (clusterRoot.empty()) return;
    const std::string root = std::exchange(clusterRoot, std::string());
    Shell("bash '" ZORVA_SOURCE_DIR "/scripts/pg.sh' stop '" + root + "' >/dev/null 2>&1");
}

void OnSignal(int signal)
{
    if (runningChild > 0) {
        kill(runningChild, SIGTERM);
        waitpid(runningChild, nullptr, 0);
    }
    std::exit(128 + signal); // runs CleanUp (atexit)
}

// CPU seconds the cluster has spent so far: the postmaster's own and those of its ended children
// (each run's server process ends with its connection). 0 when /proc cannot tell.
double ServerCpu()
{
    std::ifstream pidFile(clusterRoot + "/data/postmaster.pid");
    std::string pid;
    if (!std::getline(pidFile, pid)) return 0;
    std::ifstream statFile("/proc/" + pid + "/stat");
    std::string stat;
    if (!std::getline(statFile, stat)) return 0;
    // Fields after the command's closing parenthesis: state is the 3rd; utime, stime, cutime and
    // cstime the 14th to the 17th.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    for (size_t at = close + 2; at < stat.size();) {
        const size_t end = std::min(stat.find(' ', at), stat.size());
        fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 15) return 0;
    long long ticks = 0;
    for (size_t k = 11; k <= 14; ++k) {
        long long v = 0;
        std::from_chars(fields[k].data(), fields[k].data() + fields[k].size(), v);
        ticks += v;
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The round trips of a run, from the child's line.
double RoundTrips(const std::string& out)
{
    const std::string line = LineValue(out, "round_trips");
    double value = 0;
    return zorva::TryParseDotNumber(line.substr(0, line.find(' ')), value) ? value : 0;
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

struct Variant {
    const char* name = "";
    std::string db;
    std::vector<double> wall, cpu, serverCpu, peakMb, trips;
};

int Parent(int invoices, int rounds)
{
    const std::string self = SelfPath();
    const std::string zorva = fs::path(self).parent_path() / "zorva";
    const fs::path folder = fs::temp_directory_path() / ("server_report_bench." + std::to_string(getpid()));
    std::atexit(CleanUp);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        signal(s, OnSignal);
    benchFolder = folder;
    fs::create_directories(folder);

    const std::string started = Shell("bash '" ZORVA_SOURCE_DIR "/scripts/pg.sh' start");
    clusterRoot = LineValue(started, "PGROOT");
    const std::string address = LineValue(started, "PG");
    const std::string socketDir = AddressKey(address, "host"), port = AddressKey(address, "port");
    if (clusterRoot.empty() || socketDir.empty() || port.empty()) {
        std::fprintf(stderr, "server_report_bench: the throwaway cluster did not start\n");
        return 1;
    }
    const std::string user = AddressKey(address, "user");
    zorva::PgConnection(address, "", "").RunScript(std::string("CREATE DATABASE ") + kDatabase);
    const std::string socketUri =
        "postgresql://" + user + "@/" + kDatabase + "?host=" + socketDir + "&port=" + port;

    const std::string password = RolePassword();
    setenv("ZORVA_ROLE_PASSWORD", password.c_str(), 1);
    const std::string file = (folder / "sample.db").string();
    const std::string count = std::to_string(invoices);
    for (const std::string& out : {file, socketUri}) {
        const auto start = Clock::now();
        const ProcessRun made = Spawn({zorva, "sample-db", "--out", out, "--invoices", count, "--seed", "1"});
        if (!made.ok) {
            std::fprintf(stderr, "server_report_bench: zorva sample-db --out %s failed\n%s", out.c_str(),
                         made.out.c_str());
            return 1;
        }
        std::printf("sample of %d invoices %s: %s s\n", invoices, out == file ? "as a file" : "on the server",
                    DotFixed(std::chrono::duration<double>(Clock::now() - start).count(), 1).c_str());
    }
    // The statistics an office's server keeps (autovacuum would gather them in the middle of a run).
    {
        const auto start = Clock::now();
        zorva::PgConnection(address + " dbname=" + kDatabase, "", "").RunScript("VACUUM ANALYZE");
        std::printf("VACUUM ANALYZE on the server: %s s\n",
                    DotFixed(std::chrono::duration<double>(Clock::now() - start).count(), 1).c_str());
    }
    std::fflush(stdout);

    zorva::bench::DelayRelay relay(socketDir + "/.s.PGSQL." + port, kDelayMs);
    const std::string relayUri = "postgresql://" + user + "@127.0.0.1:" + std::to_string(relay.Port()) + "/" +
                                 kDatabase + "?sslmode=disable";
    std::vector<Variant> variants(3);
    variants[0].name = "embedded";
    variants[0].db = file;
    variants[1].name = "pg_socket";
    variants[1].db = socketUri;
    variants[2].name = "pg_relay";
    variants[2].db = relayUri;
    const std::string pdf = (folder / "report.pdf").string();
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (size_t k = 0; k < variants.size(); ++k) {
            Variant& v = variants[(k + static_cast<size_t>(round)) % variants.size()];
            const double server = ServerCpu();
            const ProcessRun run = Spawn({self, "--child-db", v.db, "--child-pdf", pdf});
            // The server process ends a moment after its client: wait for the postmaster to count it.
            double serverAfter = ServerCpu();
            for (int wait = 0; wait < 20 && &v != &variants[0]; ++wait) {
                usleep(50000);
                const double now = ServerCpu();
                if (now == serverAfter && wait >= 2) break;
                serverAfter = now;
            }
            fs::remove(pdf);
            if (!run.ok) {
                std::fprintf(stderr, "\nserver_report_bench: the report on %s failed\n%s", v.name,
                             run.out.c_str());
                return 1;
            }
            v.wall.push_back(run.wall);
            v.cpu.push_back(run.cpu);
            v.serverCpu.push_back(&v == &variants[0] ? 0.0 : serverAfter - server);
            v.peakMb.push_back(run.peakMb);
            v.trips.push_back(RoundTrips(run.out));
            std::printf(" %s %s s wall, %s s CPU (server %s s), %s MB, %s round trips;", v.name,
                        DotFixed(run.wall, 2).c_str(), DotFixed(run.cpu, 2).c_str(),
                        DotFixed(v.serverCpu.back(), 2).c_str(), DotFixed(run.peakMb, 1).c_str(),
                        DotFixed(v.trips.back(), 0).c_str());
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    std::printf("\n%d invoices, medians of %d rounds (CPU: the report's process; server: the cluster's):\n",
                invoices, rounds);
    double peak = 0;
    for (const Variant& v : variants) {
        std::printf("  %-9s %s s wall, %s s CPU, server %s s CPU, peak %s MB, %s round trips\n", v.name,
                    DotFixed(Median(v.wall), 2).c_str(), DotFixed(Median(v.cpu), 2).c_str(),
                    DotFixed(Median(v.serverCpu), 2).c_str(), DotFixed(Median(v.peakMb), 1).c_str(),
                    DotFixed(Median(v.trips), 0).c_str());
        if (&v != &variants[0]) peak = std::max(peak, *std::max_element(v.peakMb.begin(), v.peakMb.end()));
    }
    const double embedded = Median(variants[0].wall);
    std::printf(
        "invoices=%d embedded_wall=%s pg_socket_wall=%s pg_relay_wall=%s embedded_cpu=%s pg_socket_cpu=%s "
        "pg_relay_cpu=%s pg_socket_server_cpu=%s pg_ratio_socket=%s pg_ratio_relay=%s "
        "round_trips_per_invoice=%s "
        "pg_report_peak_mb=%s\n",
        invoices, DotFixed(embedded, 2).c_str(), DotFixed(Median(variants[1].wall), 2).c_str(),
        DotFixed(Median(variants[2].wall), 2).c_str(), DotFixed(Median(variants[0].cpu), 2).c_str(),
        DotFixed(Median(variants[1].cpu), 2).c_str(), DotFixed(Median(variants[2].cpu), 2).c_str(),
        DotFixed(Median(variants[1].serverCpu), 2).c_str(),
        DotFixed(Median(variants[1].wall) / embedded, 2).c_str(),
        DotFixed(Median(variants[2].wall) / embedded, 2).c_str(),
        DotFixed(Median(variants[2].trips) / invoices, 3).c_str(), DotFixed(peak, 1).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int invoices = 10000, rounds = 3;
    std::string childDb, childPdf;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        double value = 0;
        if ((a == "--invoices" || a == "--rounds") && i + 1 < argc &&
            zorva::TryParseDotNumber(argv[i + 1], value) && value >= 1 && value == static_cast<int>(value)) {
            (a == "--invoices" ? invoices : rounds) = static_cast<int>(value);
            ++i;
        } else if (a == "--child-db" && i + 1 < argc) {
            childDb = argv[++i];
        } else if (a == "--child-pdf" && i + 1 < argc) {
            childPdf = argv[++i];
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr, "usage: server_report_bench [--invoices N] [--rounds R]\n");
        return 64;
    }
    if (!childDb.empty()) return Child(argc, argv, childDb, childPdf);
    try {
        return Parent(invoices, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "server_report_bench: %s\n", e.what());
        return 1;
    }
}
