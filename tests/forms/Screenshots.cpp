// Pictures of the three base windows, for the documentation: forms_screenshots OUTPUT_FOLDER.
#include "src/forms/C_Form5.h"
#include "src/forms/C_Global_Form5.h"
#include "src/forms/C_Print_Form.h"

#include "platform/ui/Application.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>

using namespace sup055;

namespace {

bool Save(zorva::Form* form, const QString& path)
{
    form->Show();
    if (!QTest::qWaitForWindowExposed(form)) return false;
    QTest::qWait(50);
    const bool ok = form->grab().save(path);
    form->Free();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: forms_screenshots OUTPUT_FOLDER\n");
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    bool ok = Save(zorva::CreateForm<TF_Global_Form5>(), out.filePath("TF_Global_Form5.png"));
    ok = Save(zorva::CreateForm<TF_Single_Form5>(), out.filePath("TF_Single_Form5.png")) && ok;
    ok = Save(zorva::CreateForm<TF_Print_Form>(), out.filePath("TF_Print_Form.png")) && ok;
    zorva::Application::Shutdown();
    if (!ok) std::fprintf(stderr, "could not write the pictures\n");
    return ok ? 0 : 1;
}
