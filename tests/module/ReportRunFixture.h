// The report window over a small database built by hand for the report's tests: a few invoices, each
// chosen for the behaviour it shows, with results worked out from the rows below.
//
//   NF 1001 (seq 1)  supplier 100 (agency and account digits), category 1 (asks for the asset),
//                    rural property 7, items with material codes "10" and "9", a 3 + 2 tax summary
//                    (CFOP 1102: ICMS, IPI, ICMS ST; CFOP 2102: PIS at rate 0, COFINS), two cost
//                    objects on material 10, a purchase-order list that wraps, a due-date list
//                    longer than one line, its own cost lines and payable titles' cost lines.
//   NF 1002 (seq 2)  supplier 200 (no digits), category 2, no property, one item with negative
//                    quantity and values, no taxes, no cost objects.
//   NF 1003 (seq 3)  supplier 100, category 2, 40 items: more than one page; material 12 has a cost
//                    object with an asset (hidden: category 2 does not ask for it).
//   NF 1004 (seq 4)  no items (shows only with "Imprimir notas sem itens").
//   NF 1005 (seq 5)  supplier 200, rural property 7, one plain item.
// Entry dates 10/03/2024 to 14/03/2024 in that order; company 1 "Comércio Um" (a red logo).
#pragma once

#include "SpineFixture.h"

#include "platform/report/ReportDevices.h"
#include "platform/sqlite/OracleEngine.h"
#include "platform/ui/Form.h"
#include "src/data/ModuleFormat.h"
#include "src/data/U_Datamodule_Library.h"
#include "src/host/Exports.h"
#include "src/host/Library.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include <QBuffer>
#include <QImage>

#include <string>
#include <utility>
#include <vector>

namespace sup055::test {

using zorva::DateTime;
using zorva::Value;

// Builds a solid 8 by 4 picture and encodes it as BMP in memory, so the company rows hold real
// image bytes without a file on disk. BMP stores these pixels without loss, so a test that reads
// pixel (0, 0) of the printed logo can compare it with the exact colour passed in.
inline zorva::Bytes Bitmap(QColor color)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    // The buffer writes into data and does not own it, so data is declared first and outlives it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension from which Qt could choose one.
    image.save(&buffer, "BMP");
    return zorva::Bytes(data.begin(), data.end());
}

// The filters as the run binds them.
struct Filtros {
    // Tests fill this struct with designated initialisers such as {.nota = 1001}. It must stay an
    // aggregate, and a caller that names several fields must follow the order here. The default
    // dates cover March 2024, which holds the entry dates 10 to 14 of the five invoices.
    DateTime inicio = DateTime::Encode(2024, 3, 1);
    DateTime fim = DateTime::Encode(2024, 3, 31);
    // Zero means no restriction here and in nota, categoria and empresa: a run with the defaults
    // prints invoices of both suppliers and both categories.
    int fornecedor = 0;
    // This is the printed invoice number, such as 1001, not the sequence 1 that links the rows. It
    // is a double because Generate binds it with SetAsFloat.
    double nota = 0;
    int categoria = 0;
    double empresa = 0;
    // Not a query parameter: it chooses which of the window's two SQL texts Generate runs.
    bool semItens = false;
};

// Gives each test a filled database and a new report window. A test first calls Generate, which
// prints into the page cache, and then reads the result through Pages, Texts, Find, Has, One or
// PageOf. These readers run nothing themselves, so they show the latest run.
class ReportFixture : public HostFixture {
protected:
    void SetUp() override
    {
        // The base class goes first because host and hostSession, used below, come from it.
        HostFixture::SetUp();
        StartUp();
        DBSync(nullptr, host.Handle(), nullptr);
        // ModuleFormat returns a reference to shared settings, and one test changes both
        // separators without putting them back. Setting them here keeps that change out of later
        // tests, which expect texts such as "1.234.567,13".
        zorva::FormatSettings& fs = ModuleFormat();
        fs.DecimalSeparator = ',';
        fs.ThousandSeparator = '.';
        // One transaction: a commit per row would wait for the disk a few hundred times.
        auto* connection = dynamic_cast<zorva::OracleConnection*>(host.Handle());
        // A failed assertion leaves SetUp at once. GoogleTest then skips the test body but still
        // runs TearDown, which therefore has to cope with a null window.
        ASSERT_NE(connection, nullptr);
        connection->StartTransaction();
        BuildDatabase();
        connection->Commit();
        // Company 1's row exists by now. The company must be chosen before the first Generate,
        // because a window keeps the first logo it loads.
        DataModule_Library->SetEmpresa(1);
        window = zorva::CreateForm<TF_Relatorio_Conferencia_Nota_Entrada>(nullptr);
    }
    void TearDown() override
    {
        // Teardown runs against the order of SetUp: the window first, then the module, then the
        // host. The check covers a SetUp that stopped before the window was created.
        if (window) window->Free();
        window = nullptr;
        Unload();
        HostFixture::TearDown();
    }

    // Inserts one row. Two columns A and B give "INSERT INTO T (A, B) VALUES (:p0, :p1)", and the
    // values are then bound by position. Table and column names go into the SQL as they are, while
    // values are bound, so logo bytes, dates and decimals need no quoting or formatting. A default
    // Value() stores null. The list needs at least one column, or the statement is not valid SQL.
    void Insert(const std::string& table, std::vector<std::pair<std::string, Value>> values)
    {
        std::string columns, names;
        zorva::Query q(&hostSession);
        q.SetDatabaseName("HOST");
        for (size_t i = 0; i < values.size(); ++i) {
            // The separator goes before each column except the first, so the list has no trailing
            // comma.
            columns += (i ? ", " : "") + values[i].first;
            names += (i ? ", :p" : ":p") + std::to_string(i);
        }
        // The text must be set before the binding loop, since the loop looks up the parameters
        // that this text names.
        q.SQL().SetText("INSERT INTO " + table + " (" + columns + ") VALUES (" + names + ")");
        for (size_t i = 0; i < values.size(); ++i)
            q.ParamByName("p" + std::to_string(i)).SetValue(values[i].second);
        q.ExecSQL();
    }

    static Value D(int y, int m, int d) { return Value(DateTime::Encode(y, m, d)); }

    // Adds one item line in warehouse 1, with discounts, surcharges, freight and expenses at zero.
    // The total is stored as given and not computed from quantity and price, so the caller keeps
    // them consistent, as in 2 x 50 = 100. The unit price goes into both unit price columns.
    void Item(int seqItem, int seqNota, int material, double qty, double unit, double total,
              std::vector<std::pair<std::string, Value>> more = {})
    {
        std::vector<std::pair<std::string, Value>> v{{"SEQUENCIAL_ITEM_ENTRADA", Value(seqItem)},
                                                     {"SEQUENCIAL_NOTA_ENTRADA", Value(seqNota)},
                                                     {"CODIGO_MATERIAL", Value(material)},
                                                     {"CODIGO_ALMOXARIFADO", Value(1)},
                                                     {"QUANTIDADE", Value(qty)},
                                                     {"VALOR_UNITARIO", Value(unit)},
                                                     {"VALOR_UNITARIO_ITEM", Value(unit)},
                                                     {"VALOR_TOTAL", Value(total)},
                                                     {"PERCENTUAL_DESCONTO", Value(0)},
                                                     {"VALOR_DESCONTO", Value(0)},
                                                     {"PERCENTUAL_ACRESCIMO", Value(0)},
                                                     {"VALOR_ACRESCIMO", Value(0)},
                                                     {"VALOR_FRETE", Value(0)},
                                                     {"DESPESAS_ACESSORIAS", Value(0)},
                                                     {"VALOR_IPI", Value(0)}};
        // Tax columns come in through this list. An item that passes none leaves them null, which
        // is how invoice 1002 stays without tax rows.
        v.insert(v.end(), more.begin(), more.end());
        Insert("ZORVA_MAT.ITEM_ENTRADA", v);
    }

    // Adds one invoice header for company 1. The argument dia is a day of March 2024 and the issue
    // date is two days earlier, so 10 gives 08/03/2024 and dia must be at least 3. The total is
    // not summed from the items: the caller passes 300 for items of 100 and 200. The property is a
    // Value so that a caller can pass null.
    void Nota(int seq, int numero, int fornecedor, int categoria, const Value& propriedade, int dia,
              double total)
    {
        Insert("ZORVA_MAT.NOTA_ENTRADA", {{"SEQUENCIAL_NOTA_ENTRADA", Value(seq)},
                                          {"CODIGO_EMPRESA", Value(1)},
                                          {"NOTA_ENTRADA", Value(numero)},
                                          {"SERIE", Value("1")},
                                          {"ESPECIE", Value("NF")},
                                          {"DATA_EMISSAO", D(2024, 3, dia - 2)},
                                          {"DATA_ENTRADA", D(2024, 3, dia)},
                                          {"CODIGO_FORNECEDOR", Value(fornecedor)},
                                          {"SEQUENCIAL_CATEGORIA_ENTRADA", Value(categoria)},
                                          {"ORIGEM", Value("M")},
                                          {"ID_PROPRIEDADE_RURAL", propriedade},
                                          {"TOTAL_PRODUTOS", Value(total)},
                                          {"DESCONTOS", Value(0)},
                                          {"FRETE", Value(0)},
                                          {"DESPESAS_ACESSORIAS", Value(0)},
                                          {"VALOR_TOTAL", Value(total)}});
    }

    // Adds the lookup rows first and then one block per invoice. The tests compare printed texts,
    // sums and page numbers with figures worked out from these rows, so a changed quantity,
    // description or number of rows also changes expected results.
    void BuildDatabase()
    {
        Insert("ZORVA_FIS.EMPRESA", {{"CODIGO_EMPRESA", Value(1)},
                                     {"RAZAO_SOCIAL", Value("Comércio Um")},
                                     {"LOGOTIPO", Value::FromBytes(Bitmap(Qt::red))}});
        // No invoice belongs to company 2. It serves the logo test, which switches company and
        // tells the two logos apart by colour.
        Insert("ZORVA_FIS.EMPRESA", {{"CODIGO_EMPRESA", Value(2)},
                                     {"RAZAO_SOCIAL", Value("Comércio Dois")},
                                     {"LOGOTIPO", Value::FromBytes(Bitmap(Qt::blue))}});
        // Both check digits are filled, "5" and "X", so invoice 1001 prints two " - " separators
        // in its bank line.
        Insert("ZORVA_MAT.FORNECEDOR", {{"CODIGO_FORNECEDOR", Value(100)},
                                        {"RAZAO_SOCIAL", Value("ALFA INSUMOS LTDA")},
                                        {"CGC", Value("11.111.111/0001-11")},
                                        {"ENDERECO", Value("RUA DAS FLORES")},
                                        {"NUMERO", Value("10")},
                                        {"FONE", Value("(34) 3333-1111")},
                                        {"CODIGO_BANCO", Value("001")},
                                        {"CODIGO_AGENCIA", Value("1234")},
                                        {"DIGITO_AGENCIA", Value("5")},
                                        {"CONTA_CORRENTE_FORNECEDOR", Value("98765")},
                                        {"DIGITO_CONTA_CORRENTE", Value("X")}});
        // The digit columns are left null, so the bank line prints "4321" with no separator after
        // it.
        Insert("ZORVA_MAT.FORNECEDOR", {{"CODIGO_FORNECEDOR", Value(200)},
                                        {"RAZAO_SOCIAL", Value("BETA COMERCIO SA")},
                                        {"CGC", Value("22.222.222/0001-22")},
                                        {"ENDERECO", Value("AV. BRASIL")},
                                        {"NUMERO", Value("2000")},
                                        {"CODIGO_BANCO", Value("104")},
                                        {"CODIGO_AGENCIA", Value("4321")},
                                        {"CONTA_CORRENTE_FORNECEDOR", Value("55555")}});
        // The flag INFORMAR_EQUIPAMENTO_ITEM is what brings up the asset column "Bem" for invoices
        // of this category.
        Insert("ZORVA_MAT.CATEGORIA_NOTA_ENTRADA", {{"SEQUENCIAL_CATEGORIA_ENTRADA", Value(1)},
                                                    {"DESCRICAO", Value("COMPRAS DE ESTOQUE")},
                                                    {"DEVOLUCAO", Value(0)},
                                                    {"INFORMAR_EQUIPAMENTO_ITEM", Value(1)}});
        // The asset flag is left null here rather than set to 0, and the tests expect the asset
        // column to stay hidden.
        Insert("ZORVA_MAT.CATEGORIA_NOTA_ENTRADA", {{"SEQUENCIAL_CATEGORIA_ENTRADA", Value(2)},
                                                    {"DESCRICAO", Value("MATERIAL DE CONSUMO")},
                                                    {"DEVOLUCAO", Value(0)}});
        Insert("ZORVA_MAT.ALMOXARIFADO", {{"CODIGO_ALMOXARIFADO", Value(1)}, {"NOME", Value("CENTRAL")}});
        // Codes 9 and 10 show that items sort by code as text: "10" comes before "9", so ARRUELA
        // prints above PARAFUSO.
        Insert("ZORVA_MAT.MATERIAL", {{"CODIGO_MATERIAL", Value(9)},
                                      {"NOME", Value("PARAFUSO")},
                                      {"CODIGO_UNIDADE_MEDIDA", Value("UN")}});
        Insert("ZORVA_MAT.MATERIAL", {{"CODIGO_MATERIAL", Value(10)},
                                      {"NOME", Value("ARRUELA")},
                                      {"CODIGO_UNIDADE_MEDIDA", Value("UN")}});
        // Covers the materials of the later invoices: 11 for 1002, 12 to 51 for 1003 and 50 for
        // 1005.
        for (int m = 11; m <= 60; ++m)
            Insert("ZORVA_MAT.MATERIAL", {{"CODIGO_MATERIAL", Value(m)},
                                          {"NOME", Value("MATERIAL " + std::to_string(m))},
                                          {"CODIGO_UNIDADE_MEDIDA", Value("KG")}});
        Insert("ZORVA_VEN.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", Value(7)},
                                               {"NOME", Value("FAZENDA BOA VISTA")},
                                               {"MUNICIPIO", Value("UBERABA")},
                                               {"UF", Value("MG")}});
        Insert("ZORVA_GER.OBJETO_CUSTO",
               {{"CODIGO_OBJETO_CUSTO", Value(101)}, {"DESCRICAO", Value("MANUTENCAO")}});
        Insert("ZORVA_GER.EMPENHO",
               {{"CODIGO_EMPENHO", Value(2024001)}, {"DESCRICAO", Value("CONTA INSUMOS")}});
        Insert("ZORVA_GER.EMPENHO",
               {{"CODIGO_EMPENHO", Value(2024002)}, {"DESCRICAO", Value("CONTA SERVICOS")}});
        // The asset code is text, which keeps the leading zeros of the expected "000123 - TRATOR".
        Insert("ZORVA_FIS.BEM",
               {{"ID_BEM", Value(1)}, {"CODIGO_BEM", Value("000123")}, {"DESCRICAO", Value("TRATOR")}});
        // This and the next two tables hold the tax situation codes that the items of invoice 1001
        // refer to: 0 for ICMS, 50 for IPI, 1 for PIS and COFINS.
        Insert("ZORVA_FIS.SITUACAO_TRIBUTARIA",
               {{"CODIGO_SITUACAO_TRIBUTARIA", Value(0)}, {"CODIGO_TIPO_TRIBUTACAO", Value(1)}});
        Insert("ZORVA_FIS.SITUACAO_TRIBUTARIA_IPI",
               {{"CODIGO_SITUACAO_IPI", Value(50)}, {"CODIGO_TIPO_TRIBUTACAO", Value(1)}});
        Insert("ZORVA_FIS.SITUACAO_TRIBUTARIA_PIS_COFINS",
               {{"CODIGO_SITUACAO_PIS_COFINS", Value(1)}, {"CODIGO_TIPO_TRIBUTACAO", Value(1)}});

        // NF 1001.
        Nota(1, 1001, 100, 1, Value(7), 10, 300);
        // The ICMS figures agree with each other: 18 % of the base 100 is 18. This item's nature,
        // 1102, heads the first three tax rows.
        Item(11, 1, 10, 2, 50, 100,
             {{"CODIGO_NATUREZA_OPERACAO", Value(1102)},
              {"CODIGO_SITUACAO_TRIBUTARIA", Value(0)},
              {"SITUACAO_TRIBUTARIA_ICMS", Value("000")},
              {"ALIQUOTA_ICMS_NFE", Value(18)},
              {"BASE_CALCULO_ICMS", Value(100)},
              {"VALOR_ICMS_NFE", Value(18)},
              {"SITUACAO_TRIBUTARIA_IPI", Value(50)},
              {"ALIQUOTA_IPI_NFE", Value(5)},
              {"BASE_CALCULO_IPI", Value(100)},
              {"VALOR_IPI", Value(5)}});
        // PIS has rate 0 and value 0, yet its row must still print, and as the first row of nature
        // 2102 it carries that nature's label. COFINS is 7.6 % of 200 = 15.2. Material 9 gets no
        // cost objects, so no such block may follow it.
        Item(12, 1, 9, 4, 50, 200,
             {{"CODIGO_NATUREZA_OPERACAO", Value(2102)},
              {"SITUACAO_TRIBUTARIA_PIS", Value(1)},
              {"ALIQUOTA_PIS", Value(0)},
              {"BASE_CALCULO_PIS", Value(200)},
              {"VALOR_PIS_NFE", Value(0)},
              {"SITUACAO_TRIBUTARIA_COFINS", Value(1)},
              {"ALIQUOTA_COFINS", Value(7.6)},
              {"BASE_CALCULO_COFINS", Value(200)},
              {"VALOR_COFINS_NFE", Value(15.2)}});
        // Cost objects point to their item by invoice, material and warehouse, not by item
        // sequence. This 60 and the 40 below add up to the item's total of 100.
        Insert("ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA", {{"SEQUENCIAL_OBJETO_CUSTO_ITEM", Value(1)},
                                                       {"SEQUENCIAL_NOTA_ENTRADA", Value(1)},
                                                       {"CODIGO_MATERIAL", Value(10)},
                                                       {"CODIGO_ALMOXARIFADO", Value(1)},
                                                       {"CODIGO_OBJETO_CUSTO", Value(101)},
                                                       {"CODIGO_EMPENHO", Value(2024001)},
                                                       {"ID_BEM", Value(1)},
                                                       {"VALOR", Value(60)}});
        // Without CODIGO_OBJETO_CUSTO this line prints as "SEM OBJETO DE CUSTO".
        Insert("ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA", {{"SEQUENCIAL_OBJETO_CUSTO_ITEM", Value(2)},
                                                       {"SEQUENCIAL_NOTA_ENTRADA", Value(1)},
                                                       {"CODIGO_MATERIAL", Value(10)},
                                                       {"CODIGO_ALMOXARIFADO", Value(1)},
                                                       {"CODIGO_EMPENHO", Value(2024002)},
                                                       {"VALOR", Value(40)}});
        // Forty numbers, 5000001 to 5000040, come to 358 characters when joined with ", ", more
        // than enough to fill the four lines the test expects.
        for (int n = 0; n < 40; ++n)
            Insert("ZORVA_MAT.ORDEM_COMPRA_ENTREGUE",
                   {{"SEQUENCIAL_NOTA_ENTRADA", Value(1)}, {"NUMERO_ORDEM_COMPRA", Value(5000001 + n)}});
        // With t up to 20 the division gives 0, so the due dates run from 01/04/2024 to
        // 20/04/2024; the month would first move on at t = 29. Joined, the dates take 238
        // characters, too long for one line. Twenty instalments of 15 make the invoice total of
        // 300.
        for (int t = 1; t <= 20; ++t)
            Insert("ZORVA_FIN.TITULO_PAGAR",
                   {{"SEQUENCIAL_TITULO_PAGAR", Value(t)},
                    {"SEQUENCIAL_NOTA_ENTRADA", Value(1)},
                    {"PARCELA", Value(t)},
                    {"DATA_VENCIMENTO", D(2024, 4 + (t - 1) / 28, 1 + (t - 1) % 28)},
                    {"VALOR", Value(15)}});
        // This line and the next share account and cost object but belong to different titles, so
        // the distribution must show them as one sum: 150 + 50 = 200,00.
        Insert("ZORVA_FIN.CUSTO_TITULO_PAGAR", {{"SEQUENCIAL_TITULO_PAGAR", Value(1)},
                                                {"SEQUENCIA", Value(1)},
                                                {"CODIGO_EMPENHO", Value(2024001)},
                                                {"CODIGO_OBJETO_CUSTO", Value(101)},
                                                {"VALOR", Value(150)}});
        Insert("ZORVA_FIN.CUSTO_TITULO_PAGAR", {{"SEQUENCIAL_TITULO_PAGAR", Value(2)},
                                                {"SEQUENCIA", Value(1)},
                                                {"CODIGO_EMPENHO", Value(2024001)},
                                                {"CODIGO_OBJETO_CUSTO", Value(101)},
                                                {"VALOR", Value(50)}});
        // The invoice's own cost line differs from the titles' lines in account, cost object and
        // value. The printed text therefore tells which source the two settings in CONFIG_ZORVA
        // selected.
        Insert("ZORVA_MAT.NOTA_ENTRADA_CUSTO", {{"SEQUENCIAL_NOTA_ENTRADA", Value(1)},
                                                {"SEQUENCIA", Value(1)},
                                                {"CODIGO_EMPENHO", Value(2024002)},
                                                {"VALOR", Value(297)}});

        // NF 1002: negative values.
        Nota(2, 1002, 200, 2, Value(), 11, -80);
        // The item lines print these as (1,00) and (80,00), while the footer sums print -1,00 and
        // -80,00.
        Item(21, 2, 11, -1, 80, -80);

        // NF 1003: more items than a page holds.
        Nota(3, 1003, 100, 2, Value(), 12, 400);
        // Items 300 to 339 use materials 12 to 51, so the footer sums are 40,00 and 400,00. With
        // two digits in each code, text order equals number order, and MATERIAL 12 comes first.
        for (int i = 0; i < 40; ++i)
            Item(300 + i, 3, 12 + i, 1, 10, 10);
        Insert("ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA", {{"SEQUENCIAL_OBJETO_CUSTO_ITEM", Value(3)},
                                                       {"SEQUENCIAL_NOTA_ENTRADA", Value(3)},
                                                       {"CODIGO_MATERIAL", Value(12)},
                                                       {"CODIGO_ALMOXARIFADO", Value(1)},
                                                       {"CODIGO_OBJETO_CUSTO", Value(101)},
                                                       {"CODIGO_EMPENHO", Value(2024001)},
                                                       {"ID_BEM", Value(1)},
                                                       {"VALOR", Value(10)}});
        // A single order number keeps this list on one line. The test subtracts this page's layout
        // from that of page 1 to measure how far a wrapped list pushes the blocks down.
        Insert("ZORVA_MAT.ORDEM_COMPRA_ENTREGUE",
               {{"SEQUENCIAL_NOTA_ENTRADA", Value(3)}, {"NUMERO_ORDEM_COMPRA", Value(7000001)}});

        // NF 1004: no items.
        Nota(4, 1004, 200, 1, Value(), 13, 0);

        // NF 1005: a rural property, nothing else.
        Nota(5, 1005, 200, 2, Value(7), 14, 10);
        // Material 50 also occurs in invoice 1003, but on another page, so One still finds a
        // single match on page 8.
        Item(51, 5, 50, 1, 10, 10);
    }

    // Opens the main query as the run does (text, parameters) and generates the report into its page
    // cache.
    zorva::ScreenDevice& Generate(const Filtros& f = {})
    {
        zorva::Query& q = *window->Q_Relatorio;
        // The text and parameters are replaced while the query is closed.
        q.Close();
        q.SQL().Clear();
        // Both SQL texts must name the same six parameters, because the binding below is shared.
        q.SQL() = (f.semItens ? window->Q_RelatorioSemItens : window->Q_RelatorioBackup)->SQL();
        q.ParamByName("data_inicial").SetAsDate(f.inicio);
        q.ParamByName("data_final").SetAsDate(f.fim);
        q.ParamByName("fornecedor").SetAsInteger(f.fornecedor);
        q.ParamByName("nota").SetAsFloat(f.nota);
        q.ParamByName("categoria").SetAsInteger(f.categoria);
        q.ParamByName("codigo_empresa").SetAsFloat(f.empresa);
        q.Open();
        zorva::Report& r = *window->ppRelatorio;
        // Set on each run because a test may have switched this same report to "PDF"; the readers
        // need the pages in the screen cache.
        r.DeviceType = "Screen";
        r.Print();
        // The query has to stay open while Print reads its rows. The finished pages remain in the
        // cache after it closes.
        q.Close();
        return r.PageCache();
    }

    // The cache belongs to the current window's report, so a reference kept from here or from
    // Generate must not be used after that window is freed.
    zorva::ScreenDevice& Pages() { return window->ppRelatorio->PageCache(); }
    // Pages count from 1. The list is returned by value, so a test may sort or keep it without
    // touching the cache.
    std::vector<zorva::PageText> Texts(int page) { return Pages().Page(page)->TextItems(); }
    // Compares the whole text, not a part of it: "80,00" does not match "-80,00". Numbers must be
    // written with the separators in force when the report was generated. Matches keep the page's
    // own item order, which need not be top to bottom.
    std::vector<zorva::PageText> Find(int page, const std::string& text)
    {
        std::vector<zorva::PageText> out;
        for (const auto& t : Texts(page))
            if (t.Text == text) out.push_back(t);
        return out;
    }
    bool Has(int page, const std::string& text) { return !Find(page, text).empty(); }
    // For texts that must occur once on the page. Zero or several matches record a failure without
    // stopping the test.
    zorva::PageText One(int page, const std::string& text)
    {
        const auto found = Find(page, text);
        EXPECT_EQ(found.size(), 1u) << "\"" << text << "\" on page " << page;
        // With no match, a placeholder at position -1, -1 lets the caller go on computing; with
        // several, the first one is returned.
        return found.empty() ? zorva::PageText{text, -1, -1, 0, 0, 0} : found.front();
    }
    // The page on which the invoice with this supplier line starts.
    int PageOf(const std::string& text)
    {
        // Returns the first page with an item equal to the text. Since pages start at 1, a result
        // of 0 means that none was found, and callers should check for it before reading the page.
        for (int p = 1; p <= Pages().PageCount(); ++p)
            if (Has(p, text)) return p;
        return 0;
    }

    // The fixture frees this window in TearDown. A test that needs a new window frees the old one
    // and stores the new pointer here, so that the readers and TearDown use the current one.
    TF_Relatorio_Conferencia_Nota_Entrada* window = nullptr;
};

} // namespace sup055::test
