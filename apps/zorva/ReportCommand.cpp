// zorva report: the report as a batch job (month-end runs that write a PDF per company with nobody
// at a screen). It runs the module's own report window offscreen (see ReportRun.h) and writes the
// PDF to OUT.partial, renamed to OUT only when complete: a failed or killed run never leaves a half
// PDF under the final name, and an existing OUT survives a failed run.
#include "apps/zorva/Commands.h"
#include "apps/zorva/ReportRun.h"

#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace zorva::app {
namespace {

// The partial file a signal handler removes (only async-signal-safe calls there).
char partialPath[4096];

extern "C" void RemovePartialAndDie(int signal)
{
    if (partialPath[0]) unlink(partialPath);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

std::int64_t WholeNumber(const std::string& flag, const std::string& text)
{
    std::int64_t value = 0;
    if (!TryStrToInt(text, value) || value < 0) throw UsageError{flag + " takes a whole number"};
    return value;
}

std::optional<std::int64_t> OptionalNumber(Args& args, const std::string& flag)
{
    const std::string text = args.Take(flag);
    if (text.empty()) return std::nullopt;
    return WholeNumber(flag, text);
}

// DD/MM/YYYY, a day that exists.
std::string DateArgument(Args& args, const std::string& flag)
{
    const std::string text = args.Take(flag);
    if (text.empty()) throw UsageError{flag + " is required"};
    FormatSettings settings;
    settings.ShortDateFormat = "dd/mm/yyyy";
    DateTime date;
    if (text.size() != 10 || !TryStrToDateTime(text, date, settings) || DateToStr(date, settings) != text)
        throw UsageError{flag + " takes a date DD/MM/YYYY"};
    return text;
}

} // namespace

int ReportCommand(Args& args, int argc, char** argv)
{
    ReportRequest request;
    request.DbFile = args.Take("--db");
    const std::string out = args.Take("--pdf");
    request.From = DateArgument(args, "--from");
    request.To = DateArgument(args, "--to");
    if (const auto company = OptionalNumber(args, "--company")) request.Company = *company;
    request.Supplier = OptionalNumber(args, "--supplier");
    request.Category = OptionalNumber(args, "--category");
    request.Invoice = OptionalNumber(args, "--invoice");
    request.WithoutItems = args.TakeSwitch("--without-items");
    if (!args.Positionals().empty()) throw UsageError{"unexpected argument " + args.Positionals()[0]};
    if (request.DbFile.empty()) throw UsageError{"--db is required"};
    if (out.empty()) throw UsageError{"--pdf is required"};

    const QFileInfo target(QString::fromStdString(out));
    const QFileInfo folder(target.absolutePath());
    if (target.isDir()) {
        std::cerr << "zorva report: " << out << " is a folder\n";
        return kExitError;
    }
    if (!folder.isDir() || !folder.isWritable()) {
        std::cerr << "zorva report: cannot write into the folder " << folder.filePath().toStdString()
                  << (folder.isDir() ? " (not writable)\n" : " (no such folder)\n");
        return kExitError;
    }
    const QString partial = target.absoluteFilePath() + QStringLiteral(".partial");
    request.PdfFile = partial;
    request.ShowProgress = isatty(STDERR_FILENO) == 1;

    // A batch job has no display and needs none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QByteArray partialBytes = QFile::encodeName(partial);
    std::strncpy(partialPath, partialBytes.constData(), sizeof partialPath - 1);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, RemovePartialAndDie);

    const ReportOutcome outcome = RunReport(request);
    bool renamed = false;
    if (outcome.State == ReportOutcome::Status::Written)
        renamed = std::rename(partialBytes.constData(),
                              QFile::encodeName(target.absoluteFilePath()).constData()) == 0;
    if (!renamed) QFile::remove(partial);
    partialPath[0] = 0;

    switch (outcome.State) {
    case ReportOutcome::Status::Written:
        if (!renamed) {
            std::cerr << "zorva report: cannot rename " << partial.toStdString() << " to " << out << ": "
                      << std::strerror(errno) << '\n';
            return kExitError;
        }
        std::cout << out << ": " << outcome.Pages << (outcome.Pages == 1 ? " page\n" : " pages\n");
        return kExitOk;
    case ReportOutcome::Status::Refused:
        std::cerr << "zorva report: " << outcome.Message << '\n';
        return kExitRefused;
    case ReportOutcome::Status::Failed:
        break;
    }
    std::cerr << "zorva report: " << outcome.Message << '\n';
    if (!outcome.Technical.empty() && outcome.Technical != outcome.Message)
        std::cerr << outcome.Technical << '\n';
    return kExitError;
}

} // namespace zorva::app
