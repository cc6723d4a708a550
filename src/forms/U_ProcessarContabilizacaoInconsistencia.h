// The accounting-inconsistency review: the list of the inconsistencies the server recorded for a
// failed posting, in a grid with a row count, and its printed form "Relação Inconsistências
// Contabilização". The error handler (U_Erro) creates one for each inconsistency error, shows it when
// the list is not empty and releases it afterwards.
//
// The printed list's layout is a description in the report engine's format, compiled in as a
// resource (U_ProcessarContabilizacaoInconsistencia.layout.json).
#pragma once

#include "platform/db/Query.h"
#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/ui/DBGrid.h"
#include "src/forms/C_Form5.h"

#include <memory>
#include <string>

namespace sup055 {

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // The company name and the period printed on the list.
    std::string sEmpresaContabil;
    std::string sPeriodoContabil;

    // The list; open from the window's creation on. The grid reads it directly (no data source object
    // sits between a query and its controls on this platform).
    std::unique_ptr<zorva::Query> Q_Inconsistencia;
    zorva::DBGrid* cxGrid1;
    zorva::SpeedButton* B_Imprime;
    std::unique_ptr<zorva::Report> Relatorio;
    std::unique_ptr<zorva::QueryPipeline> Q_Relatorio;

    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void B_ImprimeClick(QObject* Sender);
    void RelatorioBeforePrint(zorva::Report& Sender);
};

} // namespace sup055
