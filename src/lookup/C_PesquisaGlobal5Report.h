// The lookup for report filters: like `TF_PesquisaGlobal5` it wraps a caller's SELECT and searches it
// by column, operator and letter-case mode (the search line and `Predicado` are the shared ones of
// PesquisaOperadores.h), and it can also let the user tick several rows and return all of them, and
// restrict the list to active rows, inactive rows or both.
//
// The caller fills `parametrosPesquisa` completely and calls `Open`, which returns a new list of
// the chosen values (one per row), owned by the caller, or none. The record is reset when the window
// is created, after every accepted `Open`, when the window closes other than by OK and when `Open`
// fails, so a caller sets it again before every `Open`.
//
// Column contract of `Sql`: in multi-select mode the first column is SEL holding 0 in every row (the
// user's marks are written into it); the active column (1 active, 0 inactive), when there is one, is
// the last; the grid holds nine data columns. The marks live only in the query's cached updates:
// nothing is ever written to the database, and a search (which reopens the query) clears them.
//
// The active column must be one of the query's columns (compared without letter case); the search
// names it quoted, as the query reports it, so no other text ever reaches the condition.
//
// Any failure inside `Open` (a query the grid cannot hold, a multi-select query without SEL, an active
// column the query does not have, a database error while opening it) resets the parameters and ends `Open`
// without a message: the result is none, or the values gathered so far when the failure came while gathering
// them. `UltimaFalha` keeps its text for callers that report it.
//
// One shared instance, `F_PesquisaGlobal5Report`, created by the library's start-up block and freed
// by `LibExit`. No window of the module opens it: host programs are its callers.
#pragma once

#include "platform/core/Value.h"
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"
#include "src/lookup/PesquisaOperadores.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sup055 {

struct TParametrosPesquisa {
    // clang-format off
    std::string Sql;                  // the caller's SELECT (column contract above)
    zorva::Value ResultField;         // data column returned, from 1 (SEL not counted)
    zorva::Value DefaultField;        // search column preselected, from 1 (SEL and the active column not listed)
    zorva::Value DefaultOperator;     // from 1 in "Iniciado", "Finalizado", "Contendo", "=", ...
    std::string nomeCampoAtivo;       // the active column's name in upper case; empty: none (unless Sql says ATIVO)
    pgStyle Style = pgWordSearch;     // not read: the search panel is always shown
    bool utilizaMultiplasSelecao = false; // tick boxes and the selection buttons
    // clang-format on
};

class TF_PesquisaGlobal5Report : public zorva::Form {
public:
    explicit TF_PesquisaGlobal5Report(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal5Report() override;

    // clang-format off
    zorva::Panel* Panel_ToolBar;
    zorva::Panel* Panel_TopToolBar;
    zorva::ToolBar* ToolBar1;
    zorva::Bevel* Bevel_Panel;
    zorva::SpeedButton* B_OK;                // "&OK"
    zorva::SpeedButton* B_Cancela;           // "&Cancela"
    zorva::SpeedButton* B_Localiza;          // "&Localizar": enabled while the search box holds text
    zorva::SpeedButton* B_Tabela;            // "&Tabela": hidden, no action
    zorva::Panel* Panel1;                    // the search panel
    zorva::ComboBox* ComboBox1;              // the column to search
    zorva::ComboBox* ComboBox2;              // the operator
    zorva::Edit* Word_Search;                // the value
    zorva::RadioButton* RadioMaiuscula;      // "&Maiúsculas"
    zorva::RadioButton* RadioMinuscula;      // "Mi&núsculas"
    zorva::RadioButton* RadioIdentico;       // "&Idêntico"
    zorva::Panel* pnlAtivo;                  // shown when there is an active column
    zorva::CheckBox* chkAtivos;              // "Ativos"
    zorva::CheckBox* chkInativos;            // "Inativos"
    // The grid and its table view are one widget here; its columns are the view's columns.
    zorva::DBGrid* cxGrid1;
    zorva::DBGrid* cxGrid1DBTableView1;
    zorva::Panel* pnlMultiplasSelecao;       // bottom bar of the multi-select mode
    zorva::SpeedButton* b_SelecionarTodos;
    zorva::SpeedButton* b_DesmarcarTodos;
    zorva::SpeedButton* b_InverterSelecao;
    // The wrapped query on "Data_Base", with cached updates: the marks stay in its local change cache.
    // (The update object without statements of the original has nothing to do here: a query's cached
    // updates are never written.)
    zorva::Query Query;
    zorva::PopupMenu* PopupMenu1;            // the window's
    zorva::MenuItem* Pesquisar1;             // "&Localizar" (F3)
    zorva::MenuItem* OK1;                    // Enter
    zorva::MenuItem* Cancela1;               // Esc
    zorva::PopupMenu* PopupMenu2;            // the search box's
    zorva::MenuItem* Localizar1;             // Enter
    // clang-format on

    // Positions of the view's columns: the check column, the nine data columns, the active flag.
    static constexpr int grdColunSelecionado = 0;
    static constexpr int kPrimeiraColunaDados = 1;
    static constexpr int kUltimaColunaDados = 9;
    static constexpr int grdAtivo = 10;

    TParametrosPesquisa parametrosPesquisa;

    // Shows the list modally; the chosen values on OK, none on cancel or failure.
    std::unique_ptr<zorva::Strings> Open();
    std::string Predicado(const std::string& operador, const std::string& valor) const;
    // The operators of `ComboBox2`, in order (positions from 1 for `DefaultOperator`).
    static const std::vector<std::string>& Operadores();
    // What made the last `Open` fail; empty when it did not.
    const std::string& UltimaFalha() const { return ultimaFalha_; }

    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void B_LocalizaClick(QObject* Sender);
    void chkAtivosClick(QObject* Sender);
    void chkInativosClick(QObject* Sender);
    void B_OKClick(QObject* Sender);
    void OK1Click(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    void Pesquisar1Click(QObject* Sender);
    void Localizar1Click(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    void cxGrid1DBTableView1DblClick(QObject* Sender);
    void b_SelecionarTodosClick(QObject* Sender);
    void b_DesmarcarTodosClick(QObject* Sender);
    void b_InverterSelecaoClick(QObject* Sender);
    void cxGrid1DBTableView1CustomDrawCell(QObject* Sender, zorva::GridCellDraw& Cell);

private:
    void MontarConsulta();
    void LimparParametros();
    bool AtivoEmUso() const;
    // Sets SEL of every row the grid shows by `mark` (the old value in, the new one out).
    void MarcarTodos(const std::function<std::int64_t(std::int64_t)>& mark);
    zorva::Field& CampoSel();

    std::string ultimaFalha_;
    // The active column as the query names it (`nomeCampoAtivo` matched without letter case), written
    // quoted into the search; empty when there is none.
    std::string campoAtivo_;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

} // namespace sup055
