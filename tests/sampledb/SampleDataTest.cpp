// The generated data runs the module's own SQL texts and holds every case the report must show.
// One database of 50 invoices serves the whole suite; each test names the cases it looks for.
#include "tests/sampledb/ModuleTexts.h"
#include "tests/sampledb/SampleDbFixture.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace zorva::sampledb::test {
namespace {

// Generates one sample database for the suite and runs the module's SQL texts against it, checking
// that the data holds the cases the report has to show and that the texts keep or drop the right
// rows. Report() and ForInvoice() fill the parameters of the two common kinds of text, Scalar()
// reads single numbers straight from the tables, and the tests compare the two views. The static
// database is shared, so a test that changes its state must not upset the others. The last test
// builds two more databases to show that generation is repeatable.
class SampleData : public ::testing::Test {
protected:
    // Runs once before the first test, because generating the data for each test would repeat the
    // same work. If the temporary directory is not valid, the ASSERT leaves before anything is
    // generated.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        file_ = Generate(dir_->filePath("sample.db").toStdString(), 50);
        db_ = new SampleDb(file_, "SAMPLE_DATA");
    }
    static void TearDownTestSuite()
    {
        // The database goes first: its file lies in the directory, which QTemporaryDir deletes
        // along with its contents.
        delete db_;
        delete dir_;
    }

    // Runs a report text over the whole of 2024. A filter left at 0 selects everything: with
    // company 0 the rows of all four companies come back.
    static Result Report(const char* text, int company = 0, int supplier = 0, int category = 0,
                         double invoice = 0)
    {
        return db_->Run(text, [&](Query& q) {
            q.ParamByName("data_inicial").SetAsDate(DateTime::Encode(2024, 1, 1));
            q.ParamByName("data_final").SetAsDate(DateTime::Encode(2024, 12, 31));
            q.ParamByName("fornecedor").SetAsInteger(supplier);
            q.ParamByName("nota").SetAsFloat(invoice);
            q.ParamByName("categoria").SetAsInteger(category);
            q.ParamByName("codigo_empresa").SetAsFloat(company);
        });
    }
    // The sequence is bound as a floating number, which holds whole numbers exactly up to 2^53,
    // far above the sequences used here.
    static Result ForInvoice(const char* text, std::int64_t sequence)
    {
        return db_->Run(text,
                        [&](Query& q) { q.ParamByName("NOTA").SetAsFloat(static_cast<double>(sequence)); });
    }
    // For queries that give one number, such as COUNT or MIN: first column of the first row, read
    // with checked access so that an empty result does not go unnoticed.
    static std::int64_t Scalar(const std::string& sql)
    {
        const Result r = db_->Run(sql);
        return r.Rows.at(0).at(0).AsInteger();
    }

    static QTemporaryDir* dir_;
    static std::string file_;
    static SampleDb* db_;
};

QTemporaryDir* SampleData::dir_ = nullptr;
std::string SampleData::file_;
SampleDb* SampleData::db_ = nullptr;

// NULL reads as an empty string, so the find() and shape checks below treat a missing value as no
// match and need no test of their own.
std::string Text(const Value& v)
{
    return v.IsNull() ? std::string() : v.AsString();
}

// `text` has the form of `shape`, where '#' stands for a digit and '*' at the end for any non-empty rest.
bool Shaped(const std::string& text, const std::string& shape)
{
    // With the star the text must be longer than the fixed part: for "1## - *" that part has 6
    // characters, so "101 - X" passes and "101 - " does not. Without it the lengths must be equal.
    // A star elsewhere than at the end is an ordinary character.
    const bool open = !shape.empty() && shape.back() == '*';
    const size_t fixed = open ? shape.size() - 1 : shape.size();
    if (open ? text.size() <= fixed : text.size() != fixed) return false;
    // The cast matters for accented text: UTF-8 bytes above 127 can be negative as char, and
    // isdigit is undefined for such values.
    for (size_t i = 0; i < fixed; ++i)
        if (shape[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

// `text` is a list "a, b, c" whose every entry passes `entry`.
bool ListOf(const std::string& text, const std::function<bool(const std::string&)>& entry)
{
    // Each separator closes one entry and the search resumes two characters on, after ", ". The
    // part after the last separator is checked by the final return, so "12" is a list of one and
    // an empty text is a list of one empty entry.
    size_t start = 0;
    for (size_t comma; (comma = text.find(", ", start)) != std::string::npos; start = comma + 2)
        if (!entry(text.substr(start, comma - start))) return false;
    return entry(text.substr(start));
}

TEST_F(SampleData, CompanyListShowsLinkedCompaniesWithTheirCodeMask)
{
    const Result r = db_->Run(texts::kCompanyList);
    std::set<std::int64_t> codes;
    for (const auto& v : r.ColumnValues("CODIGO_EMPRESA"))
        codes.insert(v.AsInteger());
    // Company 4 is linked only to an employee without a user name.
    EXPECT_EQ(codes, (std::set<std::int64_t>{0, 1, 2, 3}));
    // The text itself joins code and name, so the whole string is compared, including the padding
    // blank inside the parentheses.
    EXPECT_TRUE(
        r.Any([&](size_t i) { return Text(r.At(i, "RAZAO_SOCIAL")) == "( 01) Comércio São João Ltda"; }));
    EXPECT_TRUE(r.Any([&](size_t i) { return Text(r.At(i, "RAZAO_SOCIAL")) == "<Todas>"; }));
}

TEST_F(SampleData, ReportWithItemsCoversSuppliersBanksCategoriesAndLists)
{
    const Result r = Report(texts::kReportWithItems);
    // Must stop here when rows are missing: the EXPECT_FALSE checks further down would pass on an
    // empty result without proving anything.
    ASSERT_GT(r.Rows.size(), 50u);
    // True when a single row meets the whole condition. Parts that must hold together therefore
    // stand in one call, while separate calls may be met by different rows.
    auto any = [&](const std::function<bool(size_t)>& f) { return r.Any(f); };
    auto null = [&](size_t i, const char* c) { return r.At(i, c).IsNull(); };

    std::set<std::int64_t> companies;
    for (const auto& v : r.ColumnValues("CODIGO_EMPRESA"))
        companies.insert(v.AsInteger());
    // Company 4 is here although the company list leaves it out: the report with company 0 is not
    // limited to the companies of that list.
    EXPECT_EQ(companies, (std::set<std::int64_t>{1, 2, 3, 4}));

    // Bank data: complete, without agency digit, without account digit, no bank at all.
    EXPECT_TRUE(any([&](size_t i) {
        return !null(i, "BANCO") && !null(i, "DIGITO_AGENCIA") && !null(i, "DIGITO_CONTA_CORRENTE");
    }));
    EXPECT_TRUE(any([&](size_t i) { return !null(i, "BANCO") && null(i, "DIGITO_AGENCIA"); }));
    EXPECT_TRUE(any([&](size_t i) { return !null(i, "BANCO") && null(i, "DIGITO_CONTA_CORRENTE"); }));
    // Customer returns have no bank either, as checked at the end of this test, so the customer
    // must be NULL too for this to show a supplier without bank data.
    EXPECT_TRUE(any([&](size_t i) { return null(i, "BANCO") && null(i, "CODIGO_CLIENTE"); }));

    // Categories: the asset one asks for the asset, the others do not; no return-flagged category
    // reaches the first branch.
    EXPECT_TRUE(any([&](size_t i) { return r.At(i, "INFORMAR_EQUIPAMENTO_ITEM").AsInteger() == 1; }));
    EXPECT_TRUE(any([&](size_t i) { return r.At(i, "INFORMAR_EQUIPAMENTO_ITEM").AsInteger() == 0; }));
    // Category 4 may come only with a customer. A row with this category and no customer would
    // mean that the branch for supplier invoices let it through.
    EXPECT_FALSE(any([&](size_t i) {
        return r.At(i, "SEQUENCIAL_CATEGORIA_ENTRADA").AsInteger() == 4 && null(i, "CODIGO_CLIENTE");
    }));

    // Rural property, number ranges, purchase orders and due dates as dd/mm/yyyy.
    EXPECT_TRUE(any([&](size_t i) {
        return !null(i, "ID_PROPRIEDADE_RURAL") &&
               Text(r.At(i, "DESCRICAO_PROPRIEDADE_RURAL")).find(" - ") != std::string::npos &&
               Text(r.At(i, "DESCRICAO_PROPRIEDADE_RURAL")).find("/PR") != std::string::npos;
    }));
    EXPECT_TRUE(any([&](size_t i) { return null(i, "ID_PROPRIEDADE_RURAL"); }));
    EXPECT_TRUE(any([&](size_t i) {
        return Text(r.At(i, "NOTA_ENTRADA_COMPLEMENTO")).find(" a ") != std::string::npos;
    }));
    // all_of is true for an empty range, so without the first test a NULL list would pass as a
    // number.
    const auto number = [](const std::string& e) {
        return !e.empty() && std::all_of(e.begin(), e.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Checks the form only: two digits, two digits, four digits. It does not ask whether such a
    // day exists.
    const auto date = [](const std::string& e) { return Shaped(e, "##/##/####"); };
    // One check asks for the right form, which a single number already meets; the next asks for a
    // row with more than one entry. The due dates below are tested the same way.
    EXPECT_TRUE(any([&](size_t i) { return ListOf(Text(r.At(i, "DESC_ORDEM_COMPRA")), number); }));
    EXPECT_TRUE(
        any([&](size_t i) { return Text(r.At(i, "DESC_ORDEM_COMPRA")).find(", ") != std::string::npos; }));
    EXPECT_TRUE(any([&](size_t i) { return ListOf(Text(r.At(i, "VENCIMENTO")), date); }));
    EXPECT_TRUE(any([&](size_t i) { return Text(r.At(i, "VENCIMENTO")).find(", ") != std::string::npos; }));
    EXPECT_TRUE(any([&](size_t i) { return null(i, "VENCIMENTO"); }));

    // Items: discounts, freight, stock locations above 0 only, origins M and D only.
    EXPECT_TRUE(any([&](size_t i) { return r.At(i, "DESCONTO_ITEM").AsFloat() > 0; }));
    EXPECT_TRUE(any([&](size_t i) { return r.At(i, "VALOR_FRETE_ITEM").AsFloat() > 0; }));
    // Negated, so this is a rule for every row: one line with a missing, zero or negative location
    // is enough to fail.
    EXPECT_FALSE(any([&](size_t i) {
        return null(i, "CODIGO_ALMOXARIFADO") || r.At(i, "CODIGO_ALMOXARIFADO").AsInteger() <= 0;
    }));
    std::set<std::string> origins;
    for (const auto& v : r.ColumnValues("ORIGEM"))
        origins.insert(v.AsString());
    // Compared as a whole set, so an origin other than D and M fails just as a missing one does.
    EXPECT_EQ(origins, (std::set<std::string>{"D", "M"}));

    // Customer returns stand in with the customer and their products.
    EXPECT_TRUE(any([&](size_t i) {
        // All of it must hold in one row: a customer, a product from the customer's side, nature 0
        // and no bank.
        return !null(i, "CODIGO_CLIENTE") &&
               Text(r.At(i, "NOME_MATERIAL")).find("LINHA REVENDA") != std::string::npos &&
               r.At(i, "CODIGO_NATUREZA_OPERACAO").AsInteger() == 0 && null(i, "BANCO");
    }));
}

TEST_F(SampleData, ReportWithItemsWalksEveryTaxSituationAndOrdersMaterialsAsText)
{
    const Result r = Report(texts::kReportWithItems);
    std::set<std::string> icms;
    std::set<std::int64_t> ipi, pis, cofins, natures;
    for (size_t i = 0; i < r.Rows.size(); ++i) {
        // Rows without an ICMS situation take no part in the sets. They also must not reach
        // substr(1), which throws on an empty string.
        if (r.At(i, "SITUACAO_TRIBUTARIA_ICMS").IsNull()) continue;
        natures.insert(r.At(i, "CODIGO_NATUREZA_OPERACAO").AsInteger());
        // Drops the leading digit, which tells the origin of the goods, and keeps the two digits
        // of the tax situation: "060" counts as "60".
        icms.insert(r.At(i, "SITUACAO_TRIBUTARIA_ICMS").AsString().substr(1));
        ipi.insert(r.At(i, "SITUACAO_TRIBUTARIA_IPI").AsInteger());
        pis.insert(r.At(i, "SITUACAO_TRIBUTARIA_PIS").AsInteger());
        cofins.insert(r.At(i, "SITUACAO_TRIBUTARIA_COFINS").AsInteger());
    }
    // Exact sets again: a situation the generator no longer produces and one it newly adds both
    // show up here.
    EXPECT_EQ(icms, (std::set<std::string>{"00", "10", "20", "40", "41", "51", "60", "90"}));
    EXPECT_EQ(ipi, (std::set<std::int64_t>{0, 2, 3, 49}));
    EXPECT_EQ(pis, (std::set<std::int64_t>{50, 70, 71, 73, 98}));
    EXPECT_EQ(cofins, pis);
    // Operation natures: purchases inside the state and from other states, with tax substitution.
    EXPECT_EQ(natures.count(1102), 1u);
    // The first of the four digits tells where the goods come from and the last three name the
    // operation: 2403 / 1000 is 2 and 2403 % 1000 is 403. The two checks may be met by different
    // natures.
    EXPECT_TRUE(std::any_of(natures.begin(), natures.end(), [](std::int64_t n) { return n / 1000 == 2; }));
    EXPECT_TRUE(std::any_of(natures.begin(), natures.end(), [](std::int64_t n) { return n % 1000 == 403; }));

    // Invoice 1 holds materials 9, 10 and 11: "10" and "11" print before "9"; 11's name is cut to 100.
    std::vector<std::string> codes;
    // Collected in the order of the result, which is what the comparison below is about. As text
    // "10" sorts before "9" because '1' comes before '9'.
    for (size_t i = 0; i < r.Rows.size(); ++i)
        if (r.At(i, "SEQUENCIAL_NOTA_ENTRADA").AsInteger() == 1) {
            codes.push_back(r.At(i, "CODIGO_MATERIAL").AsString());
            if (codes.back() == "11") {
                // QString counts characters here, while std::string would count UTF-8 bytes and
                // give more than 100 for a name with accents.
                EXPECT_EQ(QString::fromStdString(r.At(i, "NOME_MATERIAL").AsString()).size(), 100);
            }
        }
    // Position of the first such code, or codes.size() when there is none.
    const auto at = [&](const std::string& c) {
        return std::find(codes.begin(), codes.end(), c) - codes.begin();
    };
    // Without material 9 its position would be the end of the list, and the two comparisons after
    // this would pass for the wrong reason.
    ASSERT_LT(at("9"), static_cast<long>(codes.size()));
    EXPECT_LT(at("10"), at("9"));
    EXPECT_LT(at("11"), at("9"));
}

TEST_F(SampleData, ReturnsWithoutSupplierOtherOriginsAndZeroLocationsStayOutOfTheItemsText)
{
    // Each query picks the lowest invoice of its kind, so the test follows the generated data
    // instead of relying on fixed sequence numbers.
    const std::int64_t noSupplier = Scalar("SELECT MIN(SEQUENCIAL_NOTA_ENTRADA) FROM ZORVA_MAT.NOTA_ENTRADA "
                                           "WHERE CODIGO_CLIENTE IS NOT NULL AND CODIGO_FORNECEDOR IS NULL");
    const std::int64_t otherOrigin =
        Scalar("SELECT MIN(SEQUENCIAL_NOTA_ENTRADA) FROM ZORVA_MAT.NOTA_ENTRADA WHERE ORIGEM = 'I'");
    const std::int64_t zeroLocation =
        Scalar("SELECT MIN(SEQUENCIAL_NOTA_ENTRADA) FROM ZORVA_MAT.ITEM_ENTRADA "
               "WHERE CODIGO_ALMOXARIFADO = 0");
    // Proves that the data really holds lines without a location; without them, the rule that the
    // items text leaves them out would be tested on nothing.
    const std::int64_t nullLocation =
        Scalar("SELECT COUNT(*) FROM ZORVA_MAT.ITEM_ENTRADA WHERE CODIGO_ALMOXARIFADO IS NULL");
    EXPECT_GT(nullLocation, 0);
    const std::int64_t returnItemAtZero = Scalar("SELECT COUNT(*) FROM ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO "
                                                 "WHERE CODIGO_ALMOXARIFADO = 0");
    EXPECT_GT(returnItemAtZero, 0);

    // Both texts must leave out the return without supplier and the invoice of origin I; they
    // differ only in how they treat items.
    for (const char* text : {texts::kReportWithItems, texts::kReportWithoutItems}) {
        const Result r = Report(text);
        std::set<std::int64_t> invoices;
        for (const auto& v : r.ColumnValues("SEQUENCIAL_NOTA_ENTRADA"))
            invoices.insert(v.AsInteger());
        EXPECT_EQ(invoices.count(noSupplier), 0u);
        EXPECT_EQ(invoices.count(otherOrigin), 0u);
        EXPECT_EQ(invoices.count(zeroLocation), 1u); // its other lines are at real locations
    }
}

TEST_F(SampleData, TextWithoutItemsAddsInvoicesWithoutItemsAndLinesWithoutLocation)
{
    // Returns are kept out by the customer condition, since their lines are stored in
    // ITEM_DEVOLUCAO_PRODUTO and would look like missing items here.
    const std::int64_t withoutItems =
        Scalar("SELECT MIN(N.SEQUENCIAL_NOTA_ENTRADA) FROM ZORVA_MAT.NOTA_ENTRADA N WHERE NOT EXISTS "
               "(SELECT 1 FROM ZORVA_MAT.ITEM_ENTRADA I WHERE I.SEQUENCIAL_NOTA_ENTRADA = "
               "N.SEQUENCIAL_NOTA_ENTRADA) "
               "AND N.CODIGO_CLIENTE IS NULL");
    const Result items = Report(texts::kReportWithItems);
    const Result all = Report(texts::kReportWithoutItems);
    EXPECT_FALSE(items.Any(
        [&](size_t i) { return items.At(i, "SEQUENCIAL_NOTA_ENTRADA").AsInteger() == withoutItems; }));
    // The invoice must appear exactly once, with its item columns empty: not dropped, and not
    // repeated by a join.
    size_t rowsOfIt = 0;
    for (size_t i = 0; i < all.Rows.size(); ++i)
        if (all.At(i, "SEQUENCIAL_NOTA_ENTRADA").AsInteger() == withoutItems) {
            ++rowsOfIt;
            EXPECT_TRUE(all.At(i, "ORDEM").IsNull());
            EXPECT_TRUE(all.At(i, "CODIGO_MATERIAL").IsNull());
        }
    EXPECT_EQ(rowsOfIt, 1u);
    // Lines at location 0 and without location come back, with no location name.
    EXPECT_TRUE(all.Any([&](size_t i) {
        // ORDEM filled means a real item line, which sets it apart from the invoice without items
        // above; the empty customer sets it apart from returns.
        return !all.At(i, "ORDEM").IsNull() && all.At(i, "CODIGO_CLIENTE").IsNull() &&
               (all.At(i, "CODIGO_ALMOXARIFADO").IsNull() ||
                all.At(i, "CODIGO_ALMOXARIFADO").AsInteger() == 0) &&
               all.At(i, "NOME_ALMOXARIFADO").IsNull();
    }));
    EXPECT_GT(all.Rows.size(), items.Rows.size());
}

TEST_F(SampleData, TaxSummaryHasEveryTaxRateDifferentialAndOtherTaxes)
{
    std::set<std::string> descriptions;
    bool exempt = false, other = false;
    // The count doubles as the last sequence number, which holds as long as the sequences run from
    // 1 without gaps.
    const std::int64_t invoices = Scalar("SELECT COUNT(*) FROM ZORVA_MAT.NOTA_ENTRADA");
    for (std::int64_t n = 1; n <= invoices; ++n) {
        const Result r = ForInvoice(texts::kTaxSummary, n);
        for (size_t i = 0; i < r.Rows.size(); ++i) {
            // Gathered over all invoices, since no single one has to carry every tax. The CFOP
            // label, in contrast, is checked on each row.
            descriptions.insert(r.At(i, "DESCRICAO").AsString());
            exempt = exempt || r.At(i, "BASE_ISENTAS").AsFloat() > 0;
            other = other || r.At(i, "BASE_OUTRAS").AsFloat() > 0;
            EXPECT_EQ(r.At(i, "DESC_CFOP").AsString(),
                      "CFOP " + r.At(i, "CODIGO_NATUREZA_OPERACAO").AsString());
        }
    }
    // Only presence is asked: a further description in the result would not fail the test.
    for (const char* d : {"ICMS", "IPI", "ICMS ST", "PIS", "COFINS", "Dif. Aliquota", "INSS RETIDO",
                          "FUNRURAL", "ISS RETIDO NA FONTE", "IRRF", "CONTRIBUIÇÃO SOCIAL RETIDA"})
        EXPECT_EQ(descriptions.count(d), 1u) << d;
    EXPECT_TRUE(exempt);
    EXPECT_TRUE(other);
    // A differential line whose own base is empty falls back to the ICMS base.
    EXPECT_GT(Scalar("SELECT COUNT(*) FROM ZORVA_MAT.ITEM_ENTRADA WHERE DIFERENCIAL_ALIQUOTA > 0 "
                     "AND NVL(BASE_DIFERENCIAL_ALIQUOTA, 0) = 0"),
              0);
}

TEST_F(SampleData, CostObjectsOfItemsShowAssetsWithAndWithoutDescription)
{
    // The text reaches an item line through its stock location: lines without one show nothing.
    const Result pairs =
        db_->Run("SELECT DISTINCT SEQUENCIAL_NOTA_ENTRADA, CODIGO_MATERIAL "
                 "FROM ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA WHERE CODIGO_ALMOXARIFADO IS NOT NULL "
                 "ORDER BY 1, 2");
    ASSERT_FALSE(pairs.Rows.empty());
    // Each flag stands for a case that has to turn up at least once over all pairs; they are
    // judged only after the loop.
    bool described = false, bare = false, noCostObject = false, withCostObject = false;
    for (const auto& pair : pairs.Rows) {
        const Result r = db_->Run(texts::kItemCostObjects, [&](Query& q) {
            q.ParamByName("NOTA").SetAsFloat(pair[0].AsFloat());
            q.ParamByName("MATERIAL").SetAsString(pair[1].AsString());
        });
        // The pairs were chosen with a stock location, so each of them must give at least one cost
        // line.
        EXPECT_FALSE(r.Rows.empty());
        for (size_t i = 0; i < r.Rows.size(); ++i) {
            const std::string asset = Text(r.At(i, "BEM"));
            // The two shapes exclude each other, because a shape without a star fixes the length:
            // six digits alone are an asset without description.
            described = described || Shaped(asset, "###### - BEM PATRIMONIAL ######");
            bare = bare || Shaped(asset, "######");
            const std::string object = Text(r.At(i, "Objeto de Custo"));
            noCostObject = noCostObject || object == "SEM OBJETO DE CUSTO";
            withCostObject = withCostObject || Shaped(object, "1## - *");
            // Expected on every row, unlike the flags around it: the year 2024, three more digits,
            // then " - " and some text, as in "2024001 - X".
            EXPECT_TRUE(Shaped(Text(r.At(i, "Empenho")), "2024### - *"));
            EXPECT_GT(r.At(i, "Valor do Empenho").AsFloat(), 0);
        }
    }
    EXPECT_TRUE(described);
    EXPECT_TRUE(bare);
    EXPECT_TRUE(noCostObject);
    EXPECT_TRUE(withCostObject);
}

TEST_F(SampleData, DistributionTextsListInvoiceAndTitleCostLines)
{
    bool invoiceLines = false, titleLines = false, withoutObject = false;
    // The first twelve invoices are enough to meet both ways of distributing and a line without
    // cost object; the flags after the loop fail if that stops being so.
    for (std::int64_t n = 1; n <= 12; ++n) {
        const Result own = ForInvoice(texts::kInvoiceCostDistribution, n);
        const Result titles = ForInvoice(texts::kTitleCostDistribution, n);
        invoiceLines = invoiceLines || !own.Rows.empty();
        titleLines = titleLines || !titles.Rows.empty();
        for (size_t i = 0; i < own.Rows.size(); ++i)
            withoutObject = withoutObject || Text(own.At(i, "Objeto de Custo")).find("SEM OBJETO DE CUSTO") !=
                                                 std::string::npos;
        // Each way of distributing adds up to the invoice's total.
        const double total =
            db_->Run("SELECT VALOR_TOTAL FROM ZORVA_MAT.NOTA_ENTRADA WHERE SEQUENCIAL_NOTA_ENTRADA = :N",
                     [&](Query& q) { q.ParamByName("N").SetAsInteger(n); })
                .Rows.at(0)
                .at(0)
                .AsFloat();
        for (const Result* r : {&own, &titles}) {
            // An invoice need not be distributed in both ways. An empty list would add up to 0 and
            // wrongly be compared with the total.
            if (r->Rows.empty()) continue;
            double sum = 0;
            for (const auto& v : r->ColumnValues("Valor"))
                sum += v.AsFloat();
            // Half a cent lets rounding in the floating sum pass but catches a distribution that
            // is off by one cent.
            EXPECT_NEAR(sum, total, 0.005) << "invoice " << n;
        }
    }
    EXPECT_TRUE(invoiceLines);
    EXPECT_TRUE(titleLines);
    EXPECT_TRUE(withoutObject);
}

TEST_F(SampleData, LookupsAndRunChecksFindTheirRows)
{
    // "%%" matches any text, so the lookup must return as many rows as the supplier table holds; a
    // join that drops or doubles suppliers would show.
    const Result suppliers =
        db_->Run(texts::kSupplierLookup, [](Query& q) { q.ParamByName("wordsearch").SetAsString("%%"); });
    EXPECT_EQ(static_cast<std::int64_t>(suppliers.Rows.size()),
              Scalar("SELECT COUNT(*) FROM ZORVA_MAT.FORNECEDOR"));
    // The pattern stops before the accented letters of DEVOLUÇÃO, so the match does not depend on
    // how accents are compared.
    const Result categories = db_->Run(texts::kCategoryLookup,
                                       [](Query& q) { q.ParamByName("wordsearch").SetAsString("%DEVOLU%"); });
    ASSERT_EQ(categories.Rows.size(), 1u);
    EXPECT_EQ(categories.At(0, "Descrição").AsString(), "DEVOLUÇÃO DE VENDA");

    const Result invoices = db_->Run(texts::kInvoiceLookup, [](Query& q) {
        q.ParamByName("fornecedor").SetAsInteger(0);
        q.ParamByName("CODIGO_EMPRESA").SetAsFloat(0);
        q.ParamByName("data_inicial").SetAsDate(DateTime::Encode(2024, 1, 1));
        q.ParamByName("data_final").SetAsDate(DateTime::Encode(2024, 12, 31));
    });
    EXPECT_GT(invoices.Rows.size(), 50u);

    const Result supplier = db_->Run("SELECT codigo_fornecedor FORNECEDOR FROM ZORVA_MAT.Fornecedor \n"
                                     "WHERE (codigo_fornecedor = :fornecedor)",
                                     [](Query& q) { q.ParamByName("fornecedor").SetAsInteger(1); });
    EXPECT_EQ(supplier.Rows.size(), 1u);
    // The invoice number is looked up from sequence 1, because the check below searches by number
    // and not by sequence.
    const std::int64_t number =
        Scalar("SELECT NOTA_ENTRADA FROM ZORVA_MAT.NOTA_ENTRADA WHERE SEQUENCIAL_NOTA_ENTRADA = 1");
    // DECODE turns 0 into "no filter" by comparing the column with itself; with 1, as here, only
    // supplier 1 and company 1 remain. A NULL column would not pass even with 0, since NULL never
    // equals NULL.
    const Result invoice =
        db_->Run("SELECT * FROM ZORVA_MAT.Nota_Entrada \n"
                 "  WHERE (CODIGO_FORNECEDOR = DECODE(:fornecedor,0,codigo_fornecedor,:fornecedor) )\n"
                 "  AND (Nota_Entrada = :nota_entrada) \n"
                 "  AND (Codigo_empresa = DECODE(:Empresa, 0, Codigo_Empresa, :Empresa))",
                 [&](Query& q) {
                     // Each parameter appears twice in the text but is set once. The text writes
                     // :Empresa and the name given here is "empresa", so the lookup has to ignore
                     // letter case.
                     q.ParamByName("fornecedor").SetAsInteger(1);
                     q.ParamByName("nota_entrada").SetAsFloat(static_cast<double>(number));
                     q.ParamByName("empresa").SetAsInteger(1);
                 });
    EXPECT_EQ(invoice.Rows.size(), 1u);
    const Result category = db_->Run("SELECT * FROM ZORVA_MAT.Categoria_Nota_Entrada e\n"
                                     "WHERE e.sequencial_categoria_entrada = :categoria ",
                                     [](Query& q) { q.ParamByName("categoria").SetAsInteger(3); });
    ASSERT_EQ(category.Rows.size(), 1u);
    EXPECT_EQ(category.At(0, "INFORMAR_EQUIPAMENTO_ITEM").AsInteger(), 1);
    // The parameter is named by a number and given as text, though the other queries bind the
    // supplier code as an integer; both ways must find the row.
    const Result name = db_->Run("SELECT Razao_Social FROM ZORVA_MAT.Fornecedor WHERE codigo_fornecedor = :1",
                                 [](Query& q) { q.ParamByName("1").SetAsString("2"); });
    EXPECT_EQ(name.Rows.size(), 1u);
}

TEST_F(SampleData, CompanyRoutinesLogosAndConfiguration)
{
    const Result company =
        db_->Run("select RAZAO_SOCIAL NOME from ZORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
                 [](Query& q) { q.ParamByName("empresa").SetAsFloat(1); });
    EXPECT_EQ(company.At(0, "NOME").AsString(), "Comércio São João Ltda");

    // Works in three steps that depend on each other: set the current company in the package, read
    // it back, then fetch the logo of whichever company the package now reports. The company is
    // kept between statements, so the order of calls matters.
    auto logo = [&](int code) {
        db_->Exec("BEGIN ZORVA.PKG_ZORVA.SET_EMPRESA(:empresa); END;",
                  [&](Query& q) { q.ParamByName("empresa").SetAsFloat(code); });
        EXPECT_EQ(
            db_->Run("select ZORVA.PKG_ZORVA.Get_Empresa EMPRESA from dual").At(0, "EMPRESA").AsInteger(),
            code);
        return db_
            ->Run(
                "SELECT LOGOTIPO FROM ZORVA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = ZORVA.PKG_ZORVA.GET_EMPRESA")
            .At(0, "LOGOTIPO");
    };
    const Value bitmap = logo(1);
    const Bytes bytes = bitmap.AsBytes();
    QImage image;
    // Decoded as BMP and nothing else, so a logo in another image format would fail here.
    ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP"));
    EXPECT_EQ(image.width(), 96);
    EXPECT_EQ(image.height(), 48);
    EXPECT_TRUE(logo(2).IsNull());
    // Company 3 has logo bytes that are no image, company 2 has none at all: two different cases
    // for code that draws the logo.
    const Bytes notABitmap = logo(3).AsBytes();
    EXPECT_FALSE(notABitmap.empty());
    EXPECT_FALSE(QImage().loadFromData(notABitmap.data(), static_cast<int>(notABitmap.size()), "BMP"));
    // Without a format name Qt tries to recognise the content by itself, so this rules out the
    // other formats it can read as well.
    EXPECT_TRUE(QImage::fromData(notABitmap.data(), static_cast<int>(notABitmap.size())).isNull());

    EXPECT_EQ(db_->Run("SELECT Utiliza_Objeto_Custo_Entrada FROM ZORVA.CONFIG_ZORVA").Rows.size(), 1u);
    const Result since = db_->Run("SELECT Data_Sistema_Custo_NE FROM ZORVA.CONFIG_ZORVA");
    EXPECT_EQ(since.Rows.at(0).at(0).AsDateTime(), DateTime::Encode(2020, 1, 1));
    // USER is a reserved word in Oracle, so the alias has to stand in quotes.
    EXPECT_EQ(db_->Run("select user \"USER\" from dual").At(0, "USER").AsString(), "ZORVA");
    EXPECT_GT(db_->Run("SELECT SYSDATE \"Data\" FROM DUAL").At(0, "Data").AsDateTime().Days(), 40000);
}

TEST_F(SampleData, ErrorMessagesComeInPortuguese)
{
    // Passes the Value as it is, so the same helper also sends the NULL of the last check.
    const auto translate = [&](const Value& text) {
        return db_
            ->Run("select zorva.pkg_erro.mensagem_erro(:1) mensagem from dual",
                  [&](Query& q) { q.ParamByName("1").SetValue(text); })
            .At(0, "MENSAGEM");
    };
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM ZORVA.MENSAGEM_ERRO"), 30);
    EXPECT_EQ(translate(Value("ORA-00942: table or view does not exist")).AsString(),
              "Tabela ou visão inexistente, ou sem permissão de acesso.");
    // The failure comes first in a stacked text; an unknown code gives way to a known later one.
    EXPECT_EQ(translate(Value("ORA-01722: invalid number\nORA-06512: at line 1")).AsString(),
              "Número inválido.");
    // Codes from 20000 to 20999 are left to applications in Oracle, so ORA-20999 has no fixed
    // message and the known ORA-00001 on the next line decides.
    EXPECT_EQ(translate(Value("ORA-20999: regra da casa\nORA-00001: unique constraint violated")).AsString(),
              "Registro duplicado: já existe um registro com esta chave.");
    EXPECT_EQ(translate(Value("Falha ao gravar o arquivo")).AsString(), "Falha ao gravar o arquivo");
    // Four digits do not make a code of the five-digit form, so the text comes back unchanged,
    // like the one without a code above.
    EXPECT_EQ(translate(Value("ORA-0094 broken code")).AsString(), "ORA-0094 broken code");
    // NULL in gives NULL out, not an empty or general message.
    EXPECT_TRUE(translate(Value()).IsNull());
}

TEST_F(SampleData, TheSameKeyGivesTheSameRowsEverywhere)
{
    // The first call repeats the arguments used for the suite's database; the second differs only
    // in the key, 2.
    const std::string again = Generate(dir_->filePath("again.db").toStdString(), 50);
    const std::string other = Generate(dir_->filePath("other.db").toStdString(), 50, 2);
    SampleDb a(again, "SAMPLE_AGAIN"), b(other, "SAMPLE_OTHER");
    // The cast is to a reference, so a connection of another kind throws std::bad_cast instead of
    // giving a null pointer.
    auto native = [](SampleDb& db) -> SqliteConnection& {
        return dynamic_cast<SqliteConnection&>(db.Db().GetConnection());
    };
    auto dump = [](SqliteConnection& c, const std::string& sql) {
        auto s = c.PrepareNative(sql);
        s->Execute();
        std::vector<std::vector<Value>> rows;
        // One buffer is handed to each Fetch; push_back copies it, so the rows collected earlier
        // keep their values.
        std::vector<Value> row;
        while (s->Fetch(row))
            rows.push_back(row);
        return rows;
    };
    const auto tables =
        dump(native(*db_), "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'ZORVA%' "
                           "ORDER BY name");
    // Guards the loop: with no tables found, nothing would be compared and the equality part would
    // pass unseen.
    ASSERT_GE(tables.size(), 30u);
    bool anyDifference = false;
    for (const auto& t : tables) {
        // SQLite promises no row order without ORDER BY. Sorting by rowid makes the dumps
        // comparable and includes the stored order in the comparison.
        const std::string sql = "SELECT * FROM \"" + t[0].AsString() + "\" ORDER BY rowid";
        const auto rows = dump(native(*db_), sql);
        EXPECT_EQ(rows, dump(native(a), sql)) << t[0].AsString();
        // One differing table is enough, as tables with fixed content may well agree under both
        // keys. Once a difference is found, the third database is not read again.
        anyDifference = anyDifference || rows != dump(native(b), sql);
    }
    EXPECT_TRUE(anyDifference);
}

} // namespace
} // namespace zorva::sampledb::test
