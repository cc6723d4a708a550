// The report as a batch job: the host plays the user of the report module. It opens its own
// connection, leaves the session rows, loads the module, hands it the connection, opens the report
// window (modeless), fills its filter fields as a user would, presses "&Imprime" and answers the
// print dialog with "print to a PDF file". Everything else (the validation, the queries, the layout,
// the band handlers) is the module's own run: there is no second implementation of the report.
//
// The validation messages of the run arrive through the modal seam and make the outcome Refused;
// errors reaching the application's exception handler make it Failed. Needs a QApplication.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace zorva {
class Connection;
class Report;
} // namespace zorva

namespace zorva::app {

struct ReportRequest {
    std::string DbFile;                   // a database file or a server's address
    std::string From, To;                 // DD/MM/YYYY, as typed into the period fields
    std::int64_t Company = 0;             // 0: every company ("<Todas>")
    std::optional<std::int64_t> Supplier; // left as the window has it when absent
    std::optional<std::int64_t> Category;
    std::optional<std::int64_t> Invoice;
    bool WithoutItems = false; // "Imprimir notas sem itens"
    QString PdfFile;           // where the printed PDF goes
    bool ShowProgress = false; // a progress line on stderr
};

struct ReportOutcome {
    enum class Status { Written, Refused, Failed };
    Status State = Status::Failed;
    std::string Message;   // what the user would have read
    std::string Technical; // the error's own text, when it says more than the message
    int Pages = 0;
};

// What a caller may take over (benchmarks time the database work and the PDF writing).
class ReportWatcher {
public:
    virtual ~ReportWatcher() = default;
    // The connection handed to the module (the host's own by default).
    virtual Connection& HandOver(Connection& host) { return host; }
    // When the print starts: true when the watcher printed `report` into `pdfFile` itself.
    virtual bool Print(Report& /*report*/, const QString& /*pdfFile*/) { return false; }
};

ReportOutcome RunReport(const ReportRequest& request, ReportWatcher* watcher = nullptr);

} // namespace zorva::app
