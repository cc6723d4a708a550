// The one design behind the two lookup dialogs with search operators (`TF_PesquisaGlobal2` and
// `TF_PesquisaGlobal5`) and the search line the multi-select dialog shares with them.
//
// The caller's SELECT is wrapped as a derived table, and the dialog writes its own lines below it,
// found again by two marker comments that must stay exactly as written:
//   0 "SELECT * FROM ("   1 the caller's text   2 ")"   3 "/* Clausula WHERE */"
//   4 the search line (after a search)   next "/* Clausula ORDER BY */"   last the order line
// The search line compares a column (raised, lowered or as it is) with the typed value, which is
// always written as an SQL string literal (trimmed, quotes doubled): no typed text changes the
// statement. `Variant` holds every point where the two dialogs part.
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/PopupMenu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sup055 {

enum pgStyle { pgSingle, pgWordSearch };

inline constexpr const char* kMarcaWhere = "/* Clausula WHERE */";
inline constexpr const char* kMarcaOrderBy = "/* Clausula ORDER BY */";

// The comparison that follows the column expression, for an operator of the lists ("Contendo",
// "Iniciado", "Finalizado", "=", "<", "<=", ">", ">=", "<>"; names compared exactly).
std::string Predicado(const std::string& operador, const std::string& valor);

// The value as an SQL string literal: enclosed in single quotes, quotes inside doubled.
std::string SqlLiteral(const std::string& value);
// A name as a quoted identifier: enclosed in double quotes, double quotes inside doubled.
std::string QuotedName(const std::string& name);

enum class LetterCase { Maiusculas, Minusculas, Identico };

// "WHERE <column expression> <Predicado>": Upper("C") with the value's a-z raised, Lower("C") with
// its A-Z lowered, or "C" with the value as typed.
std::string SearchLine(const std::string& column, const std::string& value, LetterCase mode,
                       const std::string& operador);

// Replaces what lies between the WHERE marker and the ORDER BY marker (the previous search line) by
// the WHERE marker and `searchLine`.
void PutSearchLine(zorva::Strings& sql, const std::string& searchLine);
// Replaces everything from the last ORDER BY marker on by the marker and `orderLine`.
void PutOrderLine(zorva::Strings& sql, const std::string& orderLine);

class TF_PesquisaOperadores : public zorva::Form {
    Q_OBJECT
public:
    // The later dialog (`TF_PesquisaGlobal5`) or the earlier one (`TF_PesquisaGlobal2`).
    enum class Variant { Global2, Global5 };
    TF_PesquisaOperadores(Variant variant, QWidget* owner);
    ~TF_PesquisaOperadores() override;

    // clang-format off
    zorva::Panel* Panel_ToolBar;
    zorva::Panel* Panel_TopToolBar;
    zorva::ToolBar* ToolBar1;
    zorva::Bevel* Bevel_Panel;
    zorva::SpeedButton* B_OK;            // "&OK"
    zorva::SpeedButton* B_Cancela;       // "&Cancela"
    zorva::SpeedButton* B_Tabela;        // "&Tabela": hidden, no action
    zorva::SpeedButton* B_Localiza;      // Global5: "&Localizar" in the tool bar (null in Global2)
    zorva::Panel* Panel1;                // the search panel (pgWordSearch)
    zorva::ComboBox* ComboBox1;          // the column to search
    zorva::ComboBox* ComboBox2;          // the operator
    zorva::Edit* Word_Search;            // the value
    zorva::RadioButton* RadioMaiuscula;  // "&Maiúsculas"
    zorva::RadioButton* RadioMinuscula;  // "Mi&núsculas"
    zorva::RadioButton* RadioIdentico;   // "&Idêntico"
    zorva::SpeedButton* B_Pesquisa;      // Global2: "&Pesquisar" on the panel (null in Global5)
    zorva::DBGrid* DBGrid1;
    zorva::Query Query;                  // the wrapped query, on "Data_Base"
    zorva::DataSource DataSource1{"DataSource1", &Query};
    zorva::PopupMenu* PopupMenu1;        // the window's and the grid's
    zorva::MenuItem* Pesquisar1;         // F3
    zorva::MenuItem* OK1;                // Enter
    zorva::MenuItem* Cancela1;           // Esc
    zorva::PopupMenu* PopupMenu2;        // Global2: the panel's; Global5: the search box's
    zorva::MenuItem* Localizar1;         // Enter
    // clang-format on

    // Carried as in the simple lookup; nothing reads them.
    std::int32_t ResultField = 1;
    bool WordSearch = false;
    zorva::Form* TableForm = nullptr;
    // 1 while the search panel is in use (Global5).
    int Tag = 0;

    // The operator list of this dialog, in its order (positions from 1 for `DefaultOperator`).
    const std::vector<std::string>& Operadores() const;
    // The search line the last search wrote; tests and hosts read the query's SQL.
    void Pesquisar();

    void FormShow(QObject* Sender);
    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void DBGrid1TitleClick(const zorva::GridColumn& Column);
    void Localizar1Click(QObject* Sender);
    void Word_SearchChange(QObject* Sender);
    void QueryAfterOpen(zorva::Query& DataSet);

protected:
    zorva::Value OpenList(const std::string& SQL, std::int32_t ResultField, std::int32_t DefaultField,
                          std::int32_t DefaultOperator, pgStyle Style, const std::string& OrderField);

private:
    void FitColumns();
    Variant variant_;
};

} // namespace sup055
