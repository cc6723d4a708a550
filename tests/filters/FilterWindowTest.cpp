// The report window's filters driven as a user drives them: first show, choosing a company, typing
// codes and leaving the fields, F3 and the lookup buttons (answered through the modal seam).
#include "FilterFixture.h"
#include "LookupTexts.h"

#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include <QFontInfo>

#include <algorithm>
#include <set>

using namespace sup055;
using namespace sup055::test;
using namespace zorva;
using namespace zorva::test;

namespace {

// Drives the report window with key presses and clicks over the sample database and checks its
// fields, its labels and the SQL it puts in the shared lookup. SetUp starts the module, sets
// company 2 and shows the window; the tests then share that one window through w. A lookup runs
// modally inside the key press or click that opens it, so a test queues its answer in a
// ModalScript first, and the queued lambda inspects F_PesquisaGlobal while it is open.
class FilterWindow : public FilterFixture {
protected:
    void SetUp() override
    {
        FilterFixture::SetUp();
        // Needs the module that the base set-up started, and must come before the window is shown,
        // because showing picks the session's company in the list.
        DataModule_Library->SetEmpresa(2);
        w = CreateForm<TF_Relatorio_Conferencia_Nota_Entrada>();
        ShowActive(w);
    }
    void TearDown() override
    {
        // The window goes before the base unloads the module it works with. w is still null if
        // set-up threw before creating it, since TearDown runs even then.
        if (w) w->Free();
        FilterFixture::TearDown();
    }
    // Replaces the field's content by keystrokes. The Delete after selecting everything matters
    // for an empty text, which then leaves the field blank. The focus stays in the field, so a
    // caller that wants the field left sends Tab itself. The field must be a QLineEdit, as the
    // cast is unchecked.
    void TypeInto(QWidget* field, const char* text)
    {
        w->SetActiveControl(field);
        ASSERT_EQ(QApplication::focusWidget(), field);
        static_cast<QLineEdit*>(field)->selectAll();
        Type(Qt::Key_Delete);
        TypeText(text);
    }
    // The distinct invoice numbers the lookup lists.
    static std::set<std::string> Notas()
    {
        const std::vector<std::string> column = GridColumn(0);
        return {column.begin(), column.end()};
    }
    TF_Relatorio_Conferencia_Nota_Entrada* w = nullptr;
};

} // namespace

TEST_F(FilterWindow, FirstShowIsBlankWithTheInitialLabelsAndTheSessionsCompany)
{
    EXPECT_EQ(w->Caption(), "Notas Entrada");
    // A blank code reads as 0, so the text is checked as well: the value alone could not tell
    // blank from a typed 0.
    for (CurrencyEdit* code : {w->Edit1, w->Edit3, w->Edit2}) {
        EXPECT_EQ(code->text(), "") << code->objectName().toStdString();
        EXPECT_EQ(code->Value(), 0.0);
        EXPECT_EQ(code->geometry().size(), QSize(81, 21));
    }
    EXPECT_EQ(w->Label3->Caption(), "< Todos >");
    EXPECT_EQ(w->Label7->Caption(), "< Todas >");
    EXPECT_EQ(w->Label5->Caption(), "< Todas >");
    EXPECT_EQ(w->DBLookupComboBox1->KeyValue().AsInteger(), 2);
    EXPECT_TRUE(w->DBLookupComboBox1->Text().contains(QStringLiteral("Agropecuária Vale Verde S.A.")))
        << w->DBLookupComboBox1->Text().toStdString();
    EXPECT_TRUE(w->DateEdit1->IsBlank());
    EXPECT_TRUE(w->DateEdit2->IsBlank());
    EXPECT_FALSE(w->CheckBox1->Checked());
    EXPECT_EQ(w->CheckBox1->text(), "Imprimir notas sem itens");

    // The description: places, the name labels' look, and the tab order.
    EXPECT_EQ(w->DBLookupComboBox1->geometry().topLeft(), QPoint(91, 50));
    EXPECT_EQ(w->Edit3->geometry().topLeft(), QPoint(91, 94));
    EXPECT_EQ(w->b_nota->geometry(), QRect(176, 117, 21, 21));
    EXPECT_FALSE(w->b_fornecedor->icon().isNull());
    for (Label* name : {w->Label3, w->Label7, w->Label5}) {
        EXPECT_EQ(name->width(), 272);
        EXPECT_TRUE(name->font().bold());
        EXPECT_EQ(name->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    }
    // QFontInfo gives the size of the font really used, which can differ from the one requested.
    EXPECT_EQ(QFontInfo(w->Label8->font()).pixelSize(), 11);
    w->SetActiveControl(w->DBLookupComboBox1);
    std::vector<std::string> order;
    // The company list has the focus at the start, so the first Tab already lands in Edit1. The
    // lookup buttons take no stop between the fields.
    for (int i = 0; i < 6; ++i) {
        Type(Qt::Key_Tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"Edit1", "Edit3", "Edit2", "DateEdit1", "DateEdit2", "CheckBox1"}));
}

TEST_F(FilterWindow, TodasInTheCompanyListGivesCompanyZero)
{
    w->SetActiveControl(w->DBLookupComboBox1);
    Type(Qt::Key_End); // "<Todas>" sorts last
    EXPECT_EQ(w->DBLookupComboBox1->Text(), "<Todas>");
    EXPECT_EQ(w->DBLookupComboBox1->KeyValue().AsFloat(), 0.0);
    // Showing again reloads the list and picks the session's company.
    w->Hide();
    ShowActive(w);
    EXPECT_EQ(w->DBLookupComboBox1->KeyValue().AsInteger(), 2);
}

TEST_F(FilterWindow, LeavingACodeFieldShowsTheNameOrTheAllText)
{
    struct Case {
        CurrencyEdit* field;
        const char* typed;
        Label* label;
        const char* shown;
    };
    // The cases run in order on one window, each starting from the label the previous one left:
    // "4" shows a name, "0" must bring the all-text back, the unknown 999 must empty the label,
    // and a blank counts as 0. Invoice 20915 exists in the sample, yet its label is empty too.
    const Case cases[] = {
        {w->Edit1, "4", w->Label3, "INDÚSTRIA QUÍMICA ALVES LTDA"},
        {w->Edit1, "0", w->Label3, "< Todos >"},
        {w->Edit1, "999", w->Label3, ""},
        {w->Edit1, "", w->Label3, "< Todos >"},
        {w->Edit3, "3", w->Label7, "COMPRA DE ATIVO IMOBILIZADO"},
        {w->Edit3, "77", w->Label7, ""},
        {w->Edit3, "0", w->Label7, "< Todas >"},
        {w->Edit2, "20915", w->Label5, ""},
        {w->Edit2, "", w->Label5, "< Todas >"},
    };
    for (const Case& c : cases) {
        TypeInto(c.field, c.typed);
        Type(Qt::Key_Tab);
        EXPECT_EQ(c.label->Caption().toStdString(), c.shown)
            << c.field->objectName().toStdString() << " " << c.typed;
    }
}

TEST_F(FilterWindow, F3OpensEachFieldsLookupAndTheChoiceLandsInTheField)
{
    struct Case {
        CurrencyEdit* field;
        const std::vector<std::string>* lines;
        // Counts columns from 1, while pickColumn counts grid columns from 0: for suppliers, 2 and
        // 1 both mean the code.
        int resultField;
        bool wordSearch;
        int pickColumn;
        const char* pick;
        Label* label;
        const char* shown;
    };
    // Held in a local because the cases keep its address; a temporary would be gone before the
    // loop reads it.
    const std::vector<std::string> notaLines = NotaLinesWithoutPeriod();
    const Case cases[] = {
        {w->Edit1, &kFornecedorLines, 2, true, 1, "4", w->Label3, "INDÚSTRIA QUÍMICA ALVES LTDA"},
        {w->Edit3, &kCategoriaLines, 2, true, 1, "3", w->Label7, "COMPRA DE ATIVO IMOBILIZADO"},
        {w->Edit2, &notaLines, 1, false, 0, "20931", w->Label5, ""},
    };
    Caught caught;
    for (const Case& c : cases) {
        const std::string name = c.field->objectName().toStdString();
        w->SetActiveControl(c.field);
        ModalScript modal;
        modal.Then([&](ModalRequest& r) {
            EXPECT_EQ(r.Window, F_PesquisaGlobal) << name;
            EXPECT_EQ(F_PesquisaGlobal->Query.SQL().Lines(), *c.lines) << name;
            EXPECT_EQ(F_PesquisaGlobal->ResultField, c.resultField) << name;
            EXPECT_EQ(F_PesquisaGlobal->WordSearch, c.wordSearch) << name;
            EXPECT_TRUE(GoToRow(c.pickColumn, c.pick)) << name;
            ClickOn(F_PesquisaGlobal->B_OK);
            return F_PesquisaGlobal->ModalResult();
        });
        // Returns only after the lambda above has picked a row and clicked OK, so the results can
        // be checked at once.
        Type(Qt::Key_F3);
        ASSERT_EQ(modal.seen.size(), 1u) << name;
        EXPECT_EQ(c.field->Value(), static_cast<double>(StrToInt(c.pick))) << name;
        EXPECT_EQ(c.label->Caption().toStdString(), c.shown) << name;
        EXPECT_EQ(QApplication::focusWidget(), c.field) << name;
        EXPECT_EQ(c.field->text().toStdString(), c.pick) << name; // shown as the user will see it on leaving
    }
    EXPECT_TRUE(caught.messages.empty());

    // A cancelled lookup changes nothing and the focus stays in the field.
    for (const Case& c : cases) {
        const QString before = c.label->Caption();
        ModalScript modal;
        modal.Then(mrCancel);
        // Puts the focus elsewhere first; otherwise the last check could pass without the button
        // having moved it to the code field.
        w->SetActiveControl(w->DateEdit1);
        if (c.field == w->Edit1) ClickOn(w->b_fornecedor);
        if (c.field == w->Edit3) ClickOn(w->SpeedButton1);
        if (c.field == w->Edit2) ClickOn(w->b_nota);
        ASSERT_EQ(modal.seen.size(), 1u);
        // Still the code picked in the first loop.
        EXPECT_EQ(c.field->Value(), static_cast<double>(StrToInt(c.pick)));
        EXPECT_EQ(c.label->Caption(), before);
        EXPECT_EQ(QApplication::focusWidget(), c.field);
    }
}

TEST_F(FilterWindow, TheInvoiceLookupLimitsByPeriodOnlyWhenBothEndsAreFilled)
{
    TypeInto(w->Edit1, "4");
    w->DBLookupComboBox1->SetKeyValue(0); // every company
    std::set<std::string> allDates;
    std::set<std::string> inPeriod;
    // Opens the invoice lookup, compares its text and bound values, copies the listed numbers
    // while the dialog is open, then cancels so that the window's filters are unchanged for the
    // next call.
    auto lookUp = [&](const std::vector<std::string>& expectedLines, std::set<std::string>& listed) {
        ModalScript modal;
        modal.Then([&](ModalRequest&) {
            const std::vector<std::string>& lines = F_PesquisaGlobal->Query.SQL().Lines();
            EXPECT_EQ(lines.size(), expectedLines.size());
            // Stops at the shorter text, because the size check above does not end the lambda when
            // it fails.
            for (size_t i = 0; i < std::min(lines.size(), expectedLines.size()); ++i)
                EXPECT_EQ(lines[i], expectedLines[i]) << "line " << i + 1;
            EXPECT_EQ(F_PesquisaGlobal->Query.ParamByName("FORNECEDOR").AsInteger(), 4);
            EXPECT_EQ(F_PesquisaGlobal->Query.ParamByName("CODIGO_EMPRESA").AsFloat(), 0.0);
            listed = Notas();
            return static_cast<int>(mrCancel);
        });
        ClickOn(w->b_nota);
        EXPECT_EQ(modal.seen.size(), 1u);
    };

    // One end only: every date.
    w->DateEdit1->SetDate(DateTime::Encode(2024, 8, 1));
    lookUp(NotaLinesWithoutPeriod(), allDates);
    const std::set<std::string> expectedAll(
        {"20915", "20931", "20952", "20981"}); // supplier 4's invoices with items, any company
    EXPECT_EQ(allDates, expectedAll);
    // Counts without any item or company condition; 4 here means the lookup left out none of the
    // supplier's invoices.
    EXPECT_EQ(HostColumn("select count(*) from zorva_mat.nota_entrada where codigo_fornecedor = 4")[0], "4");

    // Both ends: the period, both days included.
    w->DateEdit2->SetDate(DateTime::Encode(2024, 8, 24));
    lookUp(kNotaLines, inPeriod);
    // 20915 and 20981 drop out of the four listed before.
    EXPECT_EQ(inPeriod, (std::set<std::string>{"20931", "20952"}));
    // The shared query keeps its bound values after the cancelled dialog. Both dates are bound as
    // entered, with no day added to the end.
    EXPECT_EQ(F_PesquisaGlobal->Query.ParamByName("data_inicial").AsDateTime(), DateTime::Encode(2024, 8, 1));
    EXPECT_EQ(F_PesquisaGlobal->Query.ParamByName("data_final").AsDateTime(), DateTime::Encode(2024, 8, 24));
}
