// Pictures of the three base windows, of the preview window showing a generated report, and of its
// print dialog and the progress window of a print, for the documentation: forms_screenshots OUTPUT_FOLDER.
#include "src/forms/C_Form5.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/C_Print_Form.h"
#include "src/forms/U_Preview.h"

#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportProgressForm.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace sup055;

namespace {

// Shows one form modelessly, grabs it into a picture file and frees it, so the caller hands over a
// newly created form and must not use the pointer afterwards. A window that is never exposed
// yields false, as does a picture that could not be written.
bool Save(zorva::Form* form, const QString& path)
{
    form->Show();
    if (!QTest::qWaitForWindowExposed(form)) return false;
    // Runs the event loop a little longer, so that paints still pending after the exposure get
    // into the picture.
    QTest::qWait(50);
    const bool ok = form->grab().save(path);
    form->Free();
    return ok;
}

// A landscape report of invoices with a page header, an invoice heading and item lines.
const char* kPreviewLayout = R"json({"name": "ppExemplo", "pipeline": "main",
  "printerSetup": {"paper": "A4", "orientation": "landscape",
                   "margins": {"top": 6.35, "bottom": 6.35, "left": 6.35, "right": 6.35}},
  "bands": [
    {"type": "header", "height": 20, "components": [
      {"type": "label", "caption": "Conferência Notas Entrada", "left": 190, "top": 4, "width": 90, "height": 7,
       "alignment": "right", "font": {"name": "Arial", "size": 14, "bold": true}},
      {"type": "line", "left": 0, "top": 14, "width": "full", "height": 1, "weight": 0.75}]},
    {"type": "detail", "height": 5, "components": [
      {"type": "dbText", "field": "MATERIAL", "left": 1, "top": 0, "width": 12, "height": 4, "alignment": "right",
       "font": {"name": "Arial", "size": 7}},
      {"type": "dbText", "field": "NOME", "left": 16, "top": 0, "width": 60, "height": 4, "font": {"name": "Arial", "size": 7}},
      {"type": "dbText", "field": "QTDE", "left": 80, "top": 0, "width": 20, "height": 4, "alignment": "right",
       "displayFormat": "#,0.00;(#,0.00)", "font": {"name": "Arial", "size": 7}},
      {"type": "dbText", "field": "TOTAL", "left": 105, "top": 0, "width": 25, "height": 4, "alignment": "right",
       "displayFormat": "#,0.00;(#,0.00)", "font": {"name": "Arial", "size": 7}}]},
    {"type": "footer", "height": 8, "components": [
      {"type": "line", "left": 0, "top": 1, "width": "full", "height": 1, "weight": 0.75},
      {"type": "systemVariable", "varType": "pageNo", "left": 260, "top": 2, "width": 20, "height": 4,
       "alignment": "right", "font": {"name": "Arial", "size": 9, "italic": true}}]}],
  "groups": [{"name": "ppGroup1", "breakName": "NOTA", "newPage": true, "reprintOnSubsequentPage": false,
    "header": {"height": 14, "components": [
      {"type": "label", "caption": "Fornecedor:", "left": 1, "top": 1, "width": 18, "height": 4,
       "alignment": "right", "font": {"name": "Arial", "size": 8, "bold": true}},
      {"type": "dbText", "field": "FORNECEDOR", "left": 21, "top": 1, "width": 100, "height": 4, "font": {"name": "Arial", "size": 8}},
      {"type": "dbText", "field": "NOTA", "left": 1, "top": 7, "width": 60, "height": 5,
       "font": {"name": "Arial", "size": 9, "bold": true}}]}}]})json";

// The preview, or (with `printing`) its print dialog in Portuguese and the progress window of the print
// that follows, over the preview (`path` then names the folder).
bool SavePreview(const QString& path, bool printing = false)
{
    // The pipeline name must match "pipeline" in the layout and the name registered below. The
    // values in each AddRow call follow this field order.
    zorva::RowsPipeline rows("main", {"NOTA", "FORNECEDOR", "MATERIAL", "NOME", "QTDE", "TOTAL"});
    const char* suppliers[] = {"Agropecuária Boa Vista Ltda", "Comercial de Ferragens Paraná S.A.",
                               "Distribuidora Sul Insumos Ltda"};
    const char* items[] = {"Parafuso sextavado 1/4", "Arruela lisa 1/4", "Porca sextavada 1/4",
                           "Óleo hidráulico 68",     "Filtro de ar",     "Correia em V A-42"};
    // Six invoices of 24, 33, 42, 51, 60 and 69 items, 279 rows in all. The rows of one invoice
    // stay together because the layout's group breaks whenever NOTA changes. For nota 1 and item 2
    // the row is "Nota 4502", the second supplier, material 1015, "Óleo hidráulico 68", quantity 3
    // and total 38.5.
    for (int nota = 0; nota < 6; ++nota)
        for (int item = 0; item < 24 + 9 * nota; ++item)
            rows.AddRow({"Nota " + std::to_string(4501 + nota), suppliers[nota % 3], 1000 + item * 7 + nota,
                         items[(item + nota) % 6], 1.0 + item % 5, 12.5 * (1 + item % 7) + nota});
    // Declared after the rows it points to, so it is destroyed before them.
    zorva::Report report;
    report.RegisterPipeline("main", &rows);
    zorva::LoadReportLayout(report, kPreviewLayout);
    report.TextSearchSettings.DefaultText = "Localizar";
    report.Setup.DocumentName = "Conferência Notas Entrada";

    auto* preview = zorva::CreateForm<TF_Preview>();
    // Stays false if the preview never becomes active, so that case counts as a failure.
    bool ok = false;
    // Counts the pictures written while printing; each successful save adds 1, and both the dialog
    // and the progress window are needed.
    int printed = 0;
    // Holds the PDF the print writes and is removed with it when the function returns.
    QTemporaryDir scratch;
    // Receives the modal requests raised until the function ends: first the preview itself, then,
    // from inside the preview's own callback, the print dialog and the progress window. Each
    // branch queues its work with a zero timer before calling RunDefault, because that call does
    // not return until the window is done.
    zorva::ScopedModalHook hook([&](zorva::ModalRequest& r) -> int {
        if (auto* dialog = qobject_cast<QPrintDialog*>(r.Window)) {
            // The dialog is the timer's context object, so the callback is dropped if the dialog
            // is destroyed first. What it captures by reference lives in SavePreview, which is
            // still waiting in Execute.
            QTimer::singleShot(0, dialog, [&, dialog] {
                (void)QTest::qWaitForWindowExposed(dialog);
                QTest::qWait(200);
                printed += dialog->grab().save(QDir(path).filePath("QPrintDialog_pt_BR.png"));
                // Sends the output to a PDF file, so the run needs no real printer. It comes after
                // the grab, so the picture shows the dialog as it opened.
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(scratch.filePath("relatorio.pdf"));
                // Ends the dialog as a user's confirmation would, which lets the print go on to
                // its progress window.
                dialog->accept();
            });
            return r.RunDefault();
        }
        if (auto* progress = qobject_cast<zorva::ReportProgressForm*>(r.Window)) {
            QTimer::singleShot(0, progress, [&, progress] {
                (void)QTest::qWaitForWindowExposed(progress);
                QTest::qWait(150);
                printed += progress->grab().save(QDir(path).filePath("F_Progresso.png"));
                // The whole screen, where there is one (under an X server): the window over the preview.
                const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
                // An extra picture for X11 only; its result is not counted in `printed`, so it
                // cannot make the run fail.
                if (QGuiApplication::platformName() == "xcb" && !screen.isNull())
                    screen.save(QDir(path).filePath("F_Progresso_sobre_Visualizacao.png"));
                // The picture is taken, so the rest of the print is not needed.
                progress->RequestCancel();
            });
            return r.RunDefault();
        }
        // Message boxes are answered with OK, so that none holds up an unattended run.
        if (r.kind != zorva::ModalRequest::Kind::Form) return zorva::mrOk;
        QTimer::singleShot(0, preview, [&] {
            if (QTest::qWaitForWindowActive(preview)) {
                // Puts the word in the search field for the picture; the next call does the
                // searching. Every invoice has "Parafuso" items, so there is a match to show.
                preview->ppViewer1->FindField()->setText(QStringLiteral("Parafuso"));
                preview->ppViewer1->FindText(QStringLiteral("Parafuso"));
                QTest::qWait(300); // the thumbnails render one per event-loop turn
                if (printing) {
                    // The print dialog and the progress window both run inside this click, so
                    // `printed` is final when it returns.
                    preview->B_Imprime->Click();
                    ok = printed == 2;
                } else {
                    ok = preview->grab().save(path);
                }
            }
            // Outside the condition, so that Execute returns even when the window never became
            // active.
            preview->Close();
        });
        return r.RunDefault();
    });
    // Blocks until the callback above closes the preview, so `ok` is settled before the form is
    // freed.
    preview->Execute(report);
    preview->Free();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which chooses its platform plugin on construction. A value
    // already set, such as xcb, is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed the Qt options it recognises from argc, so only the folder
    // should be left.
    if (argc != 2) {
        std::fprintf(stderr, "usage: forms_screenshots OUTPUT_FOLDER\n");
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = Save(zorva::CreateForm<TF_Global_Form5>(), out.filePath("TF_Global_Form5.png"));
    // The call stands to the left of && so that each picture is still attempted after an earlier
    // one has failed.
    ok = Save(zorva::CreateForm<TF_Single_Form5>(), out.filePath("TF_Single_Form5.png")) && ok;
    ok = Save(zorva::CreateForm<TF_Print_Form>(), out.filePath("TF_Print_Form.png")) && ok;
    ok = SavePreview(out.filePath("TF_Preview.png")) && ok;
    // Qt's own dialogs speak the module's language.
    zorva::Application::Instance().LoadQtTranslation("pt_BR");
    // Here the path is the folder itself, since printing writes several files under fixed names.
    ok = SavePreview(out.path(), true) && ok;
    zorva::Application::Shutdown();
    if (!ok) std::fprintf(stderr, "could not write the pictures\n");
    return ok ? 0 : 1;
}
