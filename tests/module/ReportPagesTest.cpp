// The report "Conferência Notas Entrada" read back as page data on the hand-built fixture database
// (ReportRunFixture.h). Positions are millimetres from the paper's top-left corner: the printable
// area starts 6.35 mm in, the page header ends at 6.35 + 41.8 = 48.15 mm.
#include "ReportRunFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace sup055;
using namespace sup055::test;
using zorva::PageText;

namespace {

constexpr double kMargin = 6.35;
constexpr double kBodyTop = kMargin + 41.8;

class ReportPages : public ReportFixture {
protected:
    // The texts of the page at the given left edge, top to bottom.
    std::vector<PageText> Column(int page, double x)
    {
        std::vector<PageText> out;
        for (const auto& t : Texts(page))
            if (std::fabs(t.X - x) < 0.05) out.push_back(t);
        std::sort(out.begin(), out.end(), [](const PageText& a, const PageText& b) { return a.Y < b.Y; });
        return out;
    }
    void Config(const Value& usa, const Value& data)
    {
        HostExec("DELETE FROM ZORVA.CONFIG_ZORVA");
        Insert("ZORVA.CONFIG_ZORVA",
               {{"UTILIZA_OBJETO_CUSTO_ENTRADA", usa}, {"DATA_SISTEMA_CUSTO_NE", data}});
    }
};

TEST_F(ReportPages, EachInvoiceOpensAPageAndALongOneContinuesUnderThePageHeaderAlone)
{
    auto& pages = Generate();
    // Invoice 1001 spills its footer onto page 2, 1003 runs over four pages, 1004 has no items.
    const std::vector<std::string> invoiceOfPage{"1001", "", "1002", "1003", "", "", "", "1005"};
    ASSERT_EQ(pages.PageCount(), static_cast<int>(invoiceOfPage.size()));
    for (int p = 1; p <= pages.PageCount(); ++p) {
        const std::string& nf = invoiceOfPage[static_cast<size_t>(p - 1)];
        EXPECT_EQ(Has(p, "Nota Entrada"), !nf.empty()) << "group header on page " << p;
        if (!nf.empty()) {
            EXPECT_TRUE(Has(p, nf)) << nf << " on page " << p;
        }
        EXPECT_TRUE(Has(p, "Conferência Notas Entrada")) << p;
        EXPECT_TRUE(Has(p, "SUP055")) << p;
        const auto pageNo = Column(p, kMargin + 278.4);
        ASSERT_EQ(pageNo.size(), 1u) << p;
        EXPECT_EQ(pageNo.front().Text, std::to_string(p));
        EXPECT_EQ(One(p, "Página").Y, pageNo.front().Y) << p;
        EXPECT_TRUE(Has(p, "Usuário: ANA")) << p;
    }
    EXPECT_FALSE(Has(1, "1004"));
    // The continuation pages of 1003 carry item lines right under the page header.
    EXPECT_TRUE(Has(5, "MATERIAL 25"));
    EXPECT_NEAR(Column(5, kMargin + 12.7).front().Y, kBodyTop, 0.01);
}

TEST_F(ReportPages, AnInvoiceWithoutItemsPrintsOnlyWhenAsked)
{
    Generate({.semItens = true});
    const int page = PageOf("1004");
    ASSERT_GT(page, 0);
    EXPECT_TRUE(Has(page, "22.222.222/0001-22 - BETA COMERCIO SA"));
    // Its one row has no item: an empty item line (only the invoice's discount) and zero sums.
    for (const auto& t : Texts(page))
        EXPECT_TRUE(t.Text != "UN" && t.Text != "KG") << t.Text;
    const auto sums = Find(page, "0,00");
    EXPECT_TRUE(std::any_of(sums.begin(), sums.end(), [](const PageText& t) {
        return std::fabs(t.X + t.Width - (kMargin + 42.7 + 18.0)) < 0.05;
    }));
    EXPECT_TRUE(Has(page, "Total"));
}

TEST_F(ReportPages, AnEmptyResultGivesOneBlankPage)
{
    auto& pages = Generate({.inicio = DateTime::Encode(2023, 1, 1), .fim = DateTime::Encode(2023, 1, 31)});
    ASSERT_EQ(pages.PageCount(), 1);
    EXPECT_TRUE(pages.Page(1)->IsBlank());
}

TEST_F(ReportPages, ItemLinesFollowTheMaterialCodeAsText)
{
    Generate();
    EXPECT_LT(One(1, "ARRUELA").Y, One(1, "PARAFUSO").Y);                              // "10" before "9"
    EXPECT_EQ(One(1, "10").X + One(1, "10").Width, One(1, "9").X + One(1, "9").Width); // right-aligned
}

TEST_F(ReportPages, AWrappingPurchaseOrderListMovesTheBlocksBelowIt)
{
    Generate();
    const auto orders1 = Column(1, kMargin + 3.6);
    ASSERT_EQ(orders1.size(), 4u); // 250 characters of order numbers over four lines
    EXPECT_EQ(orders1.front().Text.rfind("5000001, 5000002", 0), 0u);
    const auto orders4 = Column(4, kMargin + 3.6);
    ASSERT_EQ(orders4.size(), 1u);
    EXPECT_EQ(orders4.front().Text, "7000001");
    // The column titles move down by the list's growth: four lines against the memo's designed
    // height of one (3.4 mm).
    const double spacing = orders1[1].Y - orders1[0].Y;
    const double below1 = Find(1, "Material").front().Y - One(1, "Ordem Compra").Y;
    const double below4 = Find(4, "Material").front().Y - One(4, "Ordem Compra").Y;
    EXPECT_NEAR(below1 - below4, 4 * spacing - 3.4, 0.01);
}

TEST_F(ReportPages, TheDueDateListIsCutToOneLineRightAfterThePurchaseOrders)
{
    Generate();
    const double left =
        kMargin +
        static_cast<double>(static_cast<float>(3.6 / 25.4) + static_cast<float>(105.6 / 25.4)) * 25.4;
    const auto dates = Column(1, left);
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates.front().Text.rfind("01/04/2024, 02/04/2024, ", 0), 0u);
    EXPECT_LT(dates.front().Text.size(), 20u * 12u - 2u); // not the whole list of twenty dates
    EXPECT_NEAR(dates.front().Y, Column(1, kMargin + 3.6).front().Y, 0.01);
}

TEST_F(ReportPages, NegativeValuesInParenthesesExceptInTheFooterSums)
{
    Generate();
    struct Case {
        const char* text;
        double columnRight; // right edge of the component, mm from the printable area's left
    };
    // Page 3 is invoice 1002: quantity -1, total -80.
    for (const Case& c :
         {Case{"(1,00)", 49.9 + 10.8}, Case{"(80,00)", 159.4 + 16.4}, Case{"(80,00)", 246.1 + 23.5},
          Case{"(80,00)", 142.6 + 23.5}, Case{"-1,00", 42.7 + 18.0}, Case{"-80,00", 157.8 + 18.0}}) {
        bool found = false;
        for (const auto& t : Find(3, c.text))
            found |= std::fabs(t.X + t.Width - (kMargin + c.columnRight)) < 0.05;
        EXPECT_TRUE(found) << c.text << " ending at " << c.columnRight;
    }
    EXPECT_FALSE(Has(3, "-80,00") && Has(3, "(-80,00)"));
}

TEST_F(ReportPages, TheRuralPropertyLineAndTheGroupHeaderHeight)
{
    Generate();
    struct Case {
        int page;
        const char* firstItem;
        bool property;
        double headerMm; // 2.7813 in or 2.5833 in
    };
    for (const Case& c :
         {Case{3, "MATERIAL 11", false, 2.5833 * 25.4}, Case{8, "MATERIAL 50", true, 2.7813 * 25.4}}) {
        EXPECT_EQ(Has(c.page, "Propriedade:"), c.property) << c.page;
        EXPECT_EQ(Has(c.page, "7 - FAZENDA BOA VISTA - UBERABA/MG"), c.property) << c.page;
        // Neither invoice has taxes or a list that grows: the band prints at the height set for it.
        EXPECT_NEAR(One(c.page, c.firstItem).Y - kBodyTop, c.headerMm, 0.01) << c.page;
        // Without the property line the bank line moves up into its place.
        const double bank = One(c.page, "Banco:").Y - Find(c.page, "Fornecedor:").back().Y;
        EXPECT_NEAR(bank, c.property ? 10.8 + 0.025 - 1.6 : 10.8 - 4.204 - 1.6, 0.01) << c.page;
    }
    EXPECT_NEAR(window->ppRelatorio->Band("ppGroupHeaderBand1").Height(), 2.7813, 1e-9);
}

TEST_F(ReportPages, BankSeparatorsOnlyBeforeADigit)
{
    Generate();
    const auto withDigits = Find(1, " - ");
    ASSERT_EQ(withDigits.size(), 2u);
    EXPECT_NEAR(withDigits[0].X, kMargin + 148.7, 0.01);
    EXPECT_NEAR(withDigits[1].X, kMargin + 248.2, 0.01);
    EXPECT_TRUE(Find(3, " - ").empty());
    EXPECT_TRUE(Has(3, "4321"));
}

TEST_F(ReportPages, TheOperationNatureShowsOnTheFirstTaxRowOfEachNature)
{
    Generate();
    const auto taxes = Column(1, kMargin + 21.5);
    std::vector<std::string> names;
    for (const auto& t : taxes)
        names.push_back(t.Text);
    ASSERT_EQ(names, (std::vector<std::string>{"ICMS", "IPI", "ICMS ST", "PIS", "COFINS"}));
    const auto natures = Column(1, kMargin + 4.0);
    ASSERT_EQ(natures.size(), 2u);
    EXPECT_EQ(natures[0].Text, "CFOP 1102");
    EXPECT_NEAR(natures[0].Y, taxes[0].Y, 0.01);
    EXPECT_EQ(natures[1].Text, "CFOP 2102");
    EXPECT_NEAR(natures[1].Y, taxes[3].Y, 0.01);
}

TEST_F(ReportPages, RatesPrintWithALiteralPercentAndTheUsersSeparator)
{
    struct Case {
        char decimal, thousand;
        std::vector<std::string> rates;
    };
    for (const Case& c : {Case{',', '.', {"18,00 %", "5,00 %", "0,00 %", "7,60 %"}},
                          Case{'.', ',', {"18.00 %", "5.00 %", "0.00 %", "7.60 %"}}}) {
        ModuleFormat().DecimalSeparator = c.decimal;
        ModuleFormat().ThousandSeparator = c.thousand;
        Generate({.nota = 1001});
        for (const auto& rate : c.rates)
            EXPECT_TRUE(Has(1, rate)) << rate;
    }
}

TEST_F(ReportPages, TheAssetColumnFollowsTheCategory)
{
    Generate();
    // 1001: category 1 asks for the asset; 1003 (page 4): category 2 does not, though its item has one.
    EXPECT_TRUE(Has(1, "Bem"));
    EXPECT_TRUE(Has(1, "000123 - TRATOR"));
    EXPECT_TRUE(Has(4, "101 - MANUTENCAO"));
    EXPECT_FALSE(Has(4, "Bem"));
    EXPECT_FALSE(Has(4, "000123 - TRATOR"));
}

TEST_F(ReportPages, AnItemWithoutCostObjectsPrintsNoCostObjectBlock)
{
    Generate();
    // On page 1 only ARRUELA (material 10) has cost objects; PARAFUSO follows with none.
    EXPECT_EQ(Find(1, "Valor da Conta Contábil").size(), 1u);
    EXPECT_LT(One(1, "Valor da Conta Contábil").Y, One(1, "PARAFUSO").Y);
    EXPECT_EQ(Find(1, "SEM OBJETO DE CUSTO").size(), 1u);
    EXPECT_EQ(Find(4, "Valor da Conta Contábil").size(), 1u); // MATERIAL 12 only
}

// A customer return's item line carries the product's code ("PA-0039"), which the cost-object query
// cannot compare with its number column: the line prints without cost objects (a cost line of
// material 39 on the same invoice must not show), and its quantity, wider than the 10.8 mm "Qtde."
// column, prints whole (smaller) or as '#', never with its leading digits cut away.
TEST_F(ReportPages, ACustomerReturnLinePrintsWithoutCostObjectsAndAWideQuantityWhole)
{
    Insert("ZORVA_MAT.CATEGORIA_NOTA_ENTRADA", {{"SEQUENCIAL_CATEGORIA_ENTRADA", Value(3)},
                                                {"DESCRICAO", Value("DEVOLUCAO DE VENDA")},
                                                {"DEVOLUCAO", Value(1)}});
    Insert("ZORVA_FIN.CLIENTE", {{"CODIGO_CLIENTE", Value(1)}, {"RAZAO_SOCIAL", Value("MERCADO GAMA")}});
    Insert("ZORVA_VEN.PRODUTO", {{"SEQUENCIAL_PRODUTO", Value(13)},
                                 {"CODIGO_PRODUTO", Value("PA-0039")},
                                 {"DESCRICAO", Value("RACAO - LINHA REVENDA")},
                                 {"CODIGO_UNIDADE_MEDIDA", Value("SC")}});
    Nota(6, 1006, 200, 3, Value(), 15, 100);
    HostExec("UPDATE ZORVA_MAT.NOTA_ENTRADA SET CODIGO_CLIENTE = 1 WHERE SEQUENCIAL_NOTA_ENTRADA = 6");
    Insert("ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO", {{"SEQUENCIAL_ITEM_DEVOLUCAO", Value(1)},
                                                {"SEQUENCIAL_NOTA_ENTRADA", Value(6)},
                                                {"SEQUENCIAL_PRODUTO", Value(13)},
                                                {"CODIGO_ALMOXARIFADO", Value(1)},
                                                {"QUANTIDADE", Value(1234567.13)},
                                                {"VALOR_UNITARIO", Value(1)},
                                                {"VALOR_TOTAL", Value(100)}});
    Insert("ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA", {{"SEQUENCIAL_OBJETO_CUSTO_ITEM", Value(9)},
                                                   {"SEQUENCIAL_NOTA_ENTRADA", Value(6)},
                                                   {"CODIGO_MATERIAL", Value(39)},
                                                   {"CODIGO_ALMOXARIFADO", Value(1)},
                                                   {"CODIGO_OBJETO_CUSTO", Value(101)},
                                                   {"CODIGO_EMPENHO", Value(2024001)},
                                                   {"VALOR", Value(5)}});
    Generate({.nota = 1006});
    ASSERT_TRUE(Has(1, "PA-0039"));
    EXPECT_FALSE(Has(1, "Valor da Conta Contábil"));
    EXPECT_FALSE(Has(1, "101 - MANUTENCAO"));

    // The "Qtde." column: 10.8 mm from 49.9 mm, right-aligned (the footer's sum prints the same
    // figure in its wider field further down).
    const double left = kMargin + 49.9, right = left + 10.8;
    const auto quantities = Find(1, "1.234.567,13");
    ASSERT_EQ(quantities.size(), 2u);
    const PageText& qty = quantities[0].Y < quantities[1].Y ? quantities[0] : quantities[1];
    EXPECT_GE(qty.X, left - 0.01);
    EXPECT_LE(qty.X + qty.Width, right + 0.01);
    const zorva::ReportFont& font = Pages().Page(1)->Fonts->Font(qty.Font);
    EXPECT_LT(font.Size, 7.0);
    EXPECT_GE(font.Size, 5.0);

    // The PDF holds the same word inside the same box (pdftotext -bbox gives points).
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("devolucao.pdf"));
    zorva::Query& q = *window->Q_Relatorio;
    q.SQL() = window->Q_RelatorioBackup->SQL();
    q.ParamByName("data_inicial").SetAsDate(DateTime::Encode(2024, 3, 1));
    q.ParamByName("data_final").SetAsDate(DateTime::Encode(2024, 3, 31));
    q.ParamByName("fornecedor").SetAsInteger(0);
    q.ParamByName("nota").SetAsFloat(1006);
    q.ParamByName("categoria").SetAsInteger(0);
    q.ParamByName("codigo_empresa").SetAsFloat(0);
    q.Open();
    window->ppRelatorio->DeviceType = "PDF";
    window->ppRelatorio->PdfFileName = pdf.toStdString();
    window->ppRelatorio->Print();
    q.Close();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    const char* pattern =
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">1\.234\.567,13</word>)re";
    auto words = QRegularExpression(QString::fromUtf8(pattern)).globalMatch(html);
    const double mm = 25.4 / 72;
    double top = 1e9, xMin = 0, xMax = 0;
    while (words.hasNext()) {
        const auto m = words.next();
        if (m.captured(2).toDouble() < top)
            top = m.captured(2).toDouble(), xMin = m.captured(1).toDouble() * mm,
            xMax = m.captured(3).toDouble() * mm;
    }
    ASSERT_LT(top, 1e9) << html.left(2000).toStdString();
    EXPECT_GE(xMin, left - 0.2);
    EXPECT_LE(xMax, right + 0.2);
}

TEST_F(ReportPages, TheDistributionFollowsTheTwoSettings)
{
    const Value date(DateTime::Encode(2023, 7, 1));
    struct Case {
        const char* name;
        bool row;
        Value usa, data;
        std::vector<std::string> expected; // empty: no distribution printed
    };
    const std::vector<std::string> titles{"2024001 - CONTA INSUMOS", "101 - MANUTENCAO", "200,00"};
    const std::vector<std::string> own{"2024002 - CONTA SERVICOS", " - SEM OBJETO DE CUSTO", "297,00"};
    for (const Case& c :
         {Case{"empty table", false, Value(), Value(), titles},
          Case{"both null", true, Value(), Value(), titles}, Case{"date set", true, Value(0), date, own},
          Case{"date set, flag null", true, Value(), date, own}, Case{"flag 1", true, Value(1), date, {}}}) {
        HostExec("DELETE FROM ZORVA.CONFIG_ZORVA");
        if (c.row) Config(c.usa, c.data);
        auto& pages = Generate({.nota = 1001});
        ASSERT_EQ(pages.PageCount(), 2) << c.name;
        // The invoice footer (with the distribution) is on page 2.
        EXPECT_EQ(Has(2, "Distribuição Financeira"), !c.expected.empty()) << c.name;
        for (const auto& text : c.expected)
            EXPECT_TRUE(Has(2, text)) << c.name << ": " << text;
        EXPECT_TRUE(Has(2, "6,00")) << c.name; // the footer itself always prints
    }
}

TEST_F(ReportPages, TheLogoIsLoadedOncePerWindow)
{
    auto colourOfLogo = [&](int page) {
        const auto& images = Pages().Page(page)->Images;
        EXPECT_EQ(images.size(), 1u);
        return images.empty() ? QColor() : images.front().Picture->pixelColor(0, 0);
    };
    Generate({.nota = 1002});
    EXPECT_EQ(colourOfLogo(1), QColor(Qt::red));
    // The current company changes: the same window keeps the logo it loaded first...
    DataModule_Library->SetEmpresa(2);
    Generate({.nota = 1002});
    EXPECT_EQ(colourOfLogo(1), QColor(Qt::red));
    EXPECT_EQ(window->ppRelatorio->Component<zorva::ReportImage>("ppImage1").Tag, 1);
    // ...and a new window loads the new company's.
    window->Free();
    window = zorva::CreateForm<TF_Relatorio_Conferencia_Nota_Entrada>(nullptr);
    Generate({.nota = 1002});
    EXPECT_EQ(colourOfLogo(1), QColor(Qt::blue));
}

TEST_F(ReportPages, FooterSumsRestartWithEachInvoice)
{
    Generate();
    EXPECT_TRUE(Has(2, "6,00"));   // 2 + 4 of 1001
    EXPECT_TRUE(Has(2, "300,00")); // 100 + 200
    EXPECT_TRUE(Has(3, "-1,00"));  // 1002 alone
    EXPECT_TRUE(Has(3, "-80,00"));
    EXPECT_TRUE(Has(7, "40,00")); // 1003: forty items of 1
    EXPECT_TRUE(Has(7, "400,00"));
}

} // namespace
