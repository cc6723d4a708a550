#include "platform/report/ReportProgressForm.h"

#include "platform/report/Report.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace zorva {
namespace {

// Digits grouped by thousands with a dot, as the module's users read numbers ("5.453").
QString Grouped(std::int64_t n)
{
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char('.'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

// How often the window shows new figures and lets the application breathe while a job runs.
constexpr qint64 kUpdateMs = 100;

} // namespace

ReportProgressForm::ReportProgressForm(QWidget* owner) : Form(owner)
{
    setObjectName(QStringLiteral("F_Progresso"));
    SetCaption(QStringLiteral("Imprimindo"));
    SetPosition(Position::ScreenCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(6);
    L_Pagina = new Label(this, "L_Pagina", QStringLiteral("Preparando o relatório..."));
    QFont bold = L_Pagina->font();
    bold.setBold(true);
    L_Pagina->setFont(bold);
    layout->addWidget(L_Pagina);
    L_Registro = new Label(this, "L_Registro", QString());
    layout->addWidget(L_Registro);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    B_Cancela = new QPushButton(QStringLiteral("Cancelar"), this);
    B_Cancela->setObjectName(QStringLiteral("B_Cancela"));
    B_Cancela->setAutoDefault(false);
    buttons->addWidget(B_Cancela);
    layout->addLayout(buttons);
    SetClientSize(340, 100);
    SetBorder(BorderStyle::Single, false, false);
    // The job ends by its own end or by "Cancelar": the title bar offers no close button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    connect(B_Cancela, &QPushButton::clicked, this, Guarded([this](bool) { RequestCancel(); }));
    start_.setSingleShot(true);
    start_.setInterval(0);
}

QString ReportProgressForm::PageText(const ReportProgress& progress)
{
    if (progress.Step == ReportProgress::Stage::Writing)
        return QStringLiteral("Imprimindo a página %1 de %2...")
            .arg(Grouped(progress.PageNo), Grouped(progress.PageCount));
    if (progress.PageCount > 0)
        return QStringLiteral("Gerando a página %1 de %2...")
            .arg(Grouped(progress.PageNo), Grouped(progress.PageCount));
    return QStringLiteral("Gerando a página %1...").arg(Grouped(progress.PageNo));
}

QString ReportProgressForm::RecordText(const ReportProgress& progress)
{
    if (progress.Step == ReportProgress::Stage::Writing || progress.RecordNo <= 0) return QString();
    if (progress.RecordCount > 0)
        return QStringLiteral("Registro %1 de %2")
            .arg(Grouped(progress.RecordNo), Grouped(progress.RecordCount));
    return QStringLiteral("Registro %1").arg(Grouped(progress.RecordNo));
}

void ReportProgressForm::RequestCancel()
{
    if (cancelRequested_) return;
    cancelRequested_ = true;
    B_Cancela->setEnabled(false);
    L_Registro->setText(QStringLiteral("Cancelando..."));
}

void ReportProgressForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        RequestCancel();
        e->accept();
        return;
    }
    Form::keyPressEvent(e);
}

void ReportProgressForm::closeEvent(QCloseEvent* e)
{
    // Closing the window (from the desktop, say) while the job runs is a cancel; the window closes
    // when the job has stopped.
    e->ignore();
    if (Modal())
        RequestCancel();
    else
        Form::closeEvent(e);
}

bool ReportProgressForm::Update(const ReportProgress& progress)
{
    if (cancelRequested_) return false;
    const qint64 now = shown_.elapsed();
    if (lastUpdateMs_ >= 0 && now - lastUpdateMs_ < kUpdateMs) return true;
    lastUpdateMs_ = now;
    L_Pagina->setText(PageText(progress));
    L_Registro->setText(RecordText(progress));
    // The windows behind repaint, and "Cancelar" and Esc reach this window.
    QCoreApplication::processEvents();
    return !cancelRequested_;
}

bool ReportProgressForm::Run(Report& report, const std::function<void()>& job)
{
    std::exception_ptr error;
    bool started = false;
    cancelRequested_ = false;
    ReportProgressHandler outer = std::exchange(report.OnProgress, {});
    // The window's figures first; a progress display of the caller's own (a command's progress line)
    // goes on seeing the job.
    report.OnProgress = [this, &outer](const ReportProgress& p) {
        const bool goOn = Update(p);
        return (!outer || outer(p)) && goOn;
    };
    struct Restore {
        Report& report;
        ReportProgressHandler& outer;
        ~Restore() { report.OnProgress = std::move(outer); }
    } restore{report, outer};

    auto runJob = [&] {
        started = true;
        shown_.start();
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
    };
    const auto connection = connect(&start_, &QTimer::timeout, this, [&] {
        // Cancelled before it started: the job does not run at all.
        if (!cancelRequested_) runJob();
        SetModalResult(cancelRequested_ ? mrCancel : mrOk);
    });
    start_.start();
    const int result = ShowModal();
    start_.stop();
    disconnect(connection);
    // A hook answered the showing without running it: the job runs all the same, unless cancelled.
    if (!started && result != mrCancel && !cancelRequested_) runJob();
    if (error) std::rethrow_exception(error);
    return started && !cancelRequested_ && !report.Cancelled();
}

bool RunWithProgress(Report& report, const std::function<void()>& job)
{
    QPointer<QWidget> over = QApplication::activeModalWidget();
    if (!over) over = QApplication::activeWindow();
    auto* form = CreateForm<ReportProgressForm>(over);
    // The window the job was started from gets the keys back once the job is over.
    auto done = [&] {
        form->Free();
        if (over && over->isVisible()) over->activateWindow();
    };
    try {
        const bool completed = form->Run(report, job);
        done();
        return completed;
    } catch (...) {
        done();
        throw;
    }
}

} // namespace zorva
