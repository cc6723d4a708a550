// The report run, bound to "&Visualiza" and "&Imprime": the filters are checked against the database
// (all before the main query is touched), one of the two stored texts goes into Q_Relatorio with the
// six filter values bound, the header takes the filter texts, and the report goes to the preview
// window or to the printer. A refused filter shows its message, puts the focus on its field and
// ends the run with the silent abort.
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include "platform/core/Exceptions.h"
#include "platform/ui/Modal.h"
#include "src/data/ModuleFormat.h"
#include "src/forms/U_Preview.h"

namespace sup055 {

using namespace zorva;

namespace {

// The text of a date field left blank: the bare mask.
const QString kDataEmBranco = QStringLiteral("  /  /    ");

// A check query on the shared connection, freed by its scope on every way out.
struct ConsultaVerificacao : Query {
    ConsultaVerificacao()
    {
        SetDatabaseName("Data_Base");
        Format = &ModuleFormat();
    }
};

} // namespace

void TF_Relatorio_Conferencia_Nota_Entrada::B_VisualizaClick(QObject* Sender)
{
    TF_Print_Form::B_VisualizaClick(Sender);

    auto recusa = [this](const char* message, QWidget* field) {
        MessageDlg(QString::fromUtf8(message), mtError, mbOK);
        SetActiveControl(field);
        Abort();
    };

    if (DateEdit1->Text() == kDataEmBranco || DateEdit2->Text() == kDataEmBranco)
        recusa("Período inicial e/ou final inválido", DateEdit1);
    const DateTime inicio = DateEdit1->Date();
    const DateTime fim = DateEdit2->Date();
    if (!(fim >= inicio)) recusa("Período inicial não pode ser maior que o final", DateEdit1);

    const std::int32_t fornecedor = Edit1->AsInteger();
    const double nota = Edit2->Value();
    const std::int32_t categoria = Edit3->AsInteger();
    const Value empresa = DBLookupComboBox1->KeyValue();

    if (fornecedor != 0) {
        ConsultaVerificacao q;
        q.SQL().Add("SELECT codigo_fornecedor FORNECEDOR FROM ZORVA_MAT.Fornecedor ");
        q.SQL().Add("WHERE (codigo_fornecedor = :fornecedor)");
        q.ParamByName("fornecedor").SetAsInteger(fornecedor);
        q.Open();
        if (q.IsEmpty()) recusa("Fornecedor inexistente !", Edit1);
    }
    if (nota != 0) {
        ConsultaVerificacao q;
        q.SQL().Add("SELECT * FROM ZORVA_MAT.Nota_Entrada ");
        q.SQL().Add("  WHERE (CODIGO_FORNECEDOR = DECODE(:fornecedor,0,codigo_fornecedor,:fornecedor) )");
        q.SQL().Add("  AND (Nota_Entrada = :nota_entrada) ");
        q.SQL().Add("  AND (Codigo_empresa = DECODE(:Empresa, 0, Codigo_Empresa, :Empresa))");
        q.ParamByName("fornecedor").SetAsInteger(fornecedor);
        q.ParamByName("nota_entrada").SetAsFloat(nota);
        q.ParamByName("empresa").SetAsInteger(empresa.AsInteger(ModuleFormat()));
        q.Open();
        if (q.IsEmpty()) recusa("Nota inexistente !", Edit2);
    }
    if (categoria != 0) {
        ConsultaVerificacao q;
        q.SQL().Add("SELECT * FROM ZORVA_MAT.Categoria_Nota_Entrada e");
        q.SQL().Add("WHERE e.sequencial_categoria_entrada = :categoria ");
        q.ParamByName("categoria").SetAsInteger(categoria);
        q.Open();
        if (q.IsEmpty()) recusa("Categoria inexistente !", Edit3);
    }

    Q_Relatorio->Close();
    Q_Relatorio->SQL().Clear();
    Q_Relatorio->SQL() = CheckBox1->Checked() ? Q_RelatorioSemItens->SQL() : Q_RelatorioBackup->SQL();
    Q_Relatorio->ParamByName("data_inicial").SetAsDate(inicio);
    Q_Relatorio->ParamByName("data_final").SetAsDate(fim);
    Q_Relatorio->ParamByName("fornecedor").SetAsInteger(fornecedor);
    Q_Relatorio->ParamByName("nota").SetAsFloat(nota);
    Q_Relatorio->ParamByName("categoria").SetAsInteger(categoria);
    Q_Relatorio->ParamByName("codigo_empresa").SetAsFloat(empresa.AsFloat(ModuleFormat()));
    Q_Relatorio->Open();

    ppRelatorio->Component<ReportLabel>("ppLabel2").Caption = DBLookupComboBox1->Text().toStdString();
    ppRelatorio->Component<ReportLabel>("ppLabel3").Caption = Label3->Caption().toStdString();
    ppRelatorio->Component<ReportLabel>("ppLabel4").Caption = Label7->Caption().toStdString();
    ppRelatorio->Component<ReportLabel>("ppLabel5").Caption = Label5->Caption().toStdString();
    ppRelatorio->Component<ReportLabel>("ppLabel6").Caption =
        (DateEdit1->Text() + QStringLiteral(" a ") + DateEdit2->Text()).toStdString();

    if (Sender == B_Visualiza) {
        ppRelatorio->DeviceType = "Screen";
        F_Preview = CreateForm<TF_Preview>(this);
        // The preview goes and the data closes however the showing ends.
        auto fecha = [this] {
            if (F_Preview) F_Preview->Release();
            F_Preview = nullptr;
            Q_Relatorio->Close();
        };
        try {
            F_Preview->Execute(*ppRelatorio);
        } catch (...) {
            fecha();
            throw;
        }
        fecha();
    } else {
        // The engine asks for the printer first (its print dialog); a failure leaves the data open
        // until the next run closes it.
        ppRelatorio->DeviceType = "Printer";
        ppRelatorio->Print();
    }
    Q_Relatorio->Close();
}

} // namespace sup055
