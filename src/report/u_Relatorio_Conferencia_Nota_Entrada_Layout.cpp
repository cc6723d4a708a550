// The report ppRelatorio as the window description holds it: its layout is the resource
// u_Relatorio_Conferencia_Nota_Entrada_Layout.json (compiled into the library, so no host can lose
// it), loaded by the engine; this file only registers the pipelines and binds the handlers by name.
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include "platform/core/Exceptions.h"
#include "platform/report/ReportLayout.h"
#include "src/data/ModuleFormat.h"

#include <QFile>

// The resource lives in a static library: its registration must be asked for by name.
static void InitReportLayoutResource()
{
    Q_INIT_RESOURCE(u_Relatorio_Conferencia_Nota_Entrada);
}

namespace sup055 {

using zorva::Report;
using zorva::ReportBand;

namespace {
constexpr const char* kLayoutResource = ":/sup055/u_Relatorio_Conferencia_Nota_Entrada_Layout.json";
}

void TF_Relatorio_Conferencia_Nota_Entrada::CreateReportLayout()
{
    InitReportLayoutResource();
    QFile file(QString::fromLatin1(kLayoutResource));
    if (!file.open(QIODevice::ReadOnly))
        throw zorva::Exception(std::string("The report layout is missing from the library: ") +
                               kLayoutResource);

    ppRelatorio = std::make_unique<Report>("ppRelatorio");
    ppRelatorio->Format = &ModuleFormat();
    ppRelatorio->RegisterPipeline("ppBDEPipeline1", ppBDEPipeline1.get());
    ppRelatorio->RegisterPipeline("ppBDEPipeline2", ppBDEPipeline2.get());
    ppRelatorio->RegisterPipeline("ppBDEPipeline3", ppBDEPipeline3.get());
    ppRelatorio->RegisterPipeline("ppBDEPipeline4", ppBDEPipeline4.get());
    zorva::LoadReportLayout(*ppRelatorio, file.readAll().toStdString());

    // Every handler must find the event the layout names for it: a misspelt name would otherwise
    // leave a band silently without its computation.
    auto bindReport = [this](const char* name, void (TF_Relatorio_Conferencia_Nota_Entrada::*fn)(Report&)) {
        if (ppRelatorio->BindHandler(
                name, std::function<void(Report&)>([this, fn](Report& r) { (this->*fn)(r); })) == 0)
            throw zorva::Exception(std::string("The report layout names no event for ") + name);
    };
    auto bindBand = [this](const char* name, void (TF_Relatorio_Conferencia_Nota_Entrada::*fn)(ReportBand&)) {
        if (ppRelatorio->BindHandler(
                name, std::function<void(ReportBand&)>([this, fn](ReportBand& b) { (this->*fn)(b); })) == 0)
            throw zorva::Exception(std::string("The report layout names no event for ") + name);
    };
    using T = TF_Relatorio_Conferencia_Nota_Entrada;
    bindReport("ppRelatorioBeforePrint", &T::ppRelatorioBeforePrint);
    bindBand("ppHeaderBand1BeforePrint", &T::ppHeaderBand1BeforePrint);
    bindBand("ppGroupHeaderBand1BeforePrint", &T::ppGroupHeaderBand1BeforePrint);
    bindBand("ppGroupHeaderBand2BeforePrint", &T::ppGroupHeaderBand2BeforePrint);
    bindBand("ppGroupHeaderBand3AfterPrint", &T::ppGroupHeaderBand3AfterPrint);
    bindBand("ppGroupHeaderBand1AfterPrint", &T::ppGroupHeaderBand1AfterPrint);
    bindBand("ppDetailBand1BeforePrint", &T::ppDetailBand1BeforePrint);
    bindBand("ppSummaryBand1BeforePrint", &T::ppSummaryBand1BeforePrint);
}

} // namespace sup055
