// The small modal window of a long report job (printing, writing a PDF). It runs the job inside its
// own modal showing and shows where the job stands, from the report's progress callback: the page
// being generated or written and, where the report knows it, the main pipeline's position.
// "Cancelar" or Esc ends the job at the next page or row; the windows behind it repaint meanwhile,
// and keys pressed while it runs go to it, not to them. It is shown through the modal seam like every
// modal form, so a hook that answers it without running its showing runs the job without a window.
// An error of the job reaches the caller once the window has closed.
#pragma once

#include "platform/ui/Form.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

class QPushButton;

namespace zorva {

class Label;
class Report;
struct ReportProgress;

class ReportProgressForm : public Form {
    Q_OBJECT
public:
    explicit ReportProgressForm(QWidget* owner = nullptr);

    // Runs `job`, which prints `report`, while the window shows its progress; false when the user
    // cancelled it.
    bool Run(Report& report, const std::function<void()>& job);
    // Asks the job to stop at its next page or row (or not to start, when it has not yet).
    void RequestCancel();
    bool CancelRequested() const { return cancelRequested_; }

    // What the window says of `progress` (two lines: the page, then the main pipeline's position).
    static QString PageText(const ReportProgress& progress);
    static QString RecordText(const ReportProgress& progress);

    Label* L_Pagina;
    Label* L_Registro;
    QPushButton* B_Cancela;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool Update(const ReportProgress& progress);

    QTimer start_;
    QElapsedTimer shown_;
    qint64 lastUpdateMs_ = -1;
    bool cancelRequested_ = false;
};

// Runs a job of `report` under the progress window, over the active window; false when cancelled.
bool RunWithProgress(Report& report, const std::function<void()>& job);

} // namespace zorva
