// zorva report: the report as a batch job (month-end runs that write a PDF per company with nobody
// at a screen). It runs the module's own report window offscreen (see ReportRun.h); the PDF follows
// the program's file rule (platform/core/FileCommit.h): written to a partial file of the run's own
// and put in place of OUT only when complete, so a failed or killed run never leaves a half PDF under
// the final name, an existing OUT survives a failed run, and nothing but a PDF file is ever replaced.
#include "apps/zorva/Commands.h"
#include "apps/zorva/HostDatabase.h"
#include "apps/zorva/ReportRun.h"

#include "platform/core/FileCommit.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"

#include <QApplication>
#include <QFileInfo>

#include <iostream>
#include <unistd.h>

namespace zorva::app {
namespace {

std::optional<std::int64_t> OptionalNumber(Args& args, const std::string& flag)
{
    const std::string text = args.Take(flag);
    if (text.empty()) return std::nullopt;
    return CodeNumber(flag, text, kMaxCode);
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
    request.DbFile = TakeDatabase(args);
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

    // The database read is never the output, whatever name or link reaches it; what stands at OUT is
    // looked at before the run, and again when the PDF is put in place.
    const QFileInfo folder(QFileInfo(QString::fromStdString(out)).absolutePath());
    try {
        if (!IsServerAddress(request.DbFile)) ProtectFromReplacement(request.DbFile);
        CheckReplaceable(out, kPdfFileRule);
    } catch (const Exception& e) {
        std::cerr << "zorva report: " << e.Message() << '\n';
        return kExitError;
    }
    if (!folder.isDir() || !folder.isWritable()) {
        std::cerr << "zorva report: cannot write into the folder " << folder.filePath().toStdString()
                  << (folder.isDir() ? " (not writable)\n" : " (no such folder)\n");
        return kExitError;
    }
    request.PdfFile = QString::fromStdString(out);
    request.ShowProgress = isatty(STDERR_FILENO) == 1;

    // A batch job has no display and needs none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RemovePartialFilesOnInterrupt();

    const ReportOutcome outcome = RunReport(request);
    switch (outcome.State) {
    case ReportOutcome::Status::Written:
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
