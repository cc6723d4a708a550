// The simple lookup dialog: a modal window that lists the rows of a SELECT written by its caller,
// narrows them by a typed word when asked, re-orders them on a click on a column title, and hands
// back one column's value of the row the user accepts.
//
// There is one shared instance, `F_PesquisaGlobal`, created by the library's start-up block and
// freed by `LibExit`. Its calling contract, in this order:
//   1. clear `Query`'s SQL lines and add the caller's; a text searched by word holds the parameter
//      `WordSearch` (any letter case, normally "... like :wordsearch");
//   2. bind every other parameter by name on `Query` (the dialog keeps those values);
//   3. set `ResultField` (the column to return, counted from 1) and `WordSearch`;
//   4. `Open()`: the chosen row's value of that column, or Null when the user cancels;
//   5. optionally `GetResults(i)`: column i (from 1) of the last accepted row.
//
// `SortGridByColumn` re-orders any data grid over a query by rewriting the query's text: the
// caller's condition is kept, its ORDER BY replaced by the clicked column (ascending, then
// descending on the next click); the parameter values survive. A text that fails to reopen is put
// back, with the message "Erro no filtro!" and a silent abort.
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

class TF_PesquisaGlobal : public zorva::Form {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* owner = nullptr);
    ~TF_PesquisaGlobal() override;

    // clang-format off
    zorva::Panel* Panel_ToolBar;
    zorva::Panel* Panel_TopToolBar;
    zorva::ToolBar* ToolBar1;
    zorva::Bevel* Bevel_Panel;
    zorva::SpeedButton* B_OK;          // "&OK": accepts the current row
    zorva::SpeedButton* B_Cancela;     // "&Cancela"
    zorva::SpeedButton* B_Tabela;      // "&Tabela": hidden, no action
    zorva::Panel* Panel1;              // the search panel, shown only with WordSearch
    zorva::Label* Label1;              // "Modo de Pesquisa:"
    zorva::RadioButton* RadioButton1;  // "Conteúdo": %word%
    zorva::RadioButton* RadioButton2;  // "Iniciado por": word%
    zorva::RadioButton* RadioButton3;  // "Finalizado por": %word
    zorva::Edit* Word_Search;          // the word to search for
    zorva::SpeedButton* B_Pesquisa;    // "&Pesquisar"
    zorva::DBGrid* DBGrid1;            // the list, read-only, titles clickable
    zorva::Query Query;                // the caller's SELECT, on "Data_Base"
    zorva::DataSource DataSource1{"DataSource1", &Query};
    zorva::PopupMenu* PopupMenu1;      // the grid's: Pesquisar1 (F3), OK1 (Enter), Cancela1 (Esc)
    zorva::MenuItem* Pesquisar1;
    zorva::MenuItem* OK1;
    zorva::MenuItem* Cancela1;
    zorva::PopupMenu* PopupMenu2;      // the search panel's: Pesquisar2 (Enter)
    zorva::MenuItem* Pesquisar2;
    // clang-format on

    // Set by the caller before Open.
    std::int32_t ResultField = 1;
    bool WordSearch = false;
    // Carried for callers that want a table window; nothing reads it.
    zorva::Form* TableForm = nullptr;

    // Shows the list modally; the value of column `ResultField` of the accepted row, or Null.
    zorva::Value Open();
    // Column `index` (from 1) of the last accepted row.
    zorva::Value GetResults(std::int32_t index) const;

    void FormShow(QObject* Sender);
    void B_PesquisaClick(QObject* Sender);
    void B_OKClick(QObject* Sender);
    void B_CancelaClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void DBGrid1TitleClick(const zorva::GridColumn& Column);
    void Pesquisar1Click(QObject* Sender);
    void OK1Click(QObject* Sender);
    void Cancela1Click(QObject* Sender);
    void Pesquisar2Click(QObject* Sender);

private:
    // Binds `WordSearch` from the search box by the checked search mode.
    void BindWordSearch();
    // Sizes the grid's columns to their contents (up to a limit).
    void FitColumns();

    std::vector<zorva::Value> Results;
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;

// The pattern bound for a typed word: a-z raised (nothing else), blanks and control characters
// trimmed, then "%w%" (contents), "w%" (starts with) or "%w" (ends with).
enum class SearchMode { Contents, StartsWith, EndsWith };
std::string SearchPattern(const std::string& typed, SearchMode mode);

// Re-orders the grid's query by the clicked column (see the file comment).
void SortGridByColumn(zorva::DBGrid* grid, const zorva::GridColumn& column);

// The text a click rewrites `text` (the query's lines, each ended by CR LF) into.
std::string SortedText(const std::string& text, const std::string& fieldName);

} // namespace sup055
