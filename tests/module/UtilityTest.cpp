// The database utility routines on the host's connection, with rows a test writes.
#include "SpineFixture.h"

#include "platform/core/Exceptions.h"
#include "src/data/U_Datamodule_Library.h"
#include "src/data/U_ZORVA.h"
#include "src/host/Exports.h"
#include "src/host/Library.h"

#include <QBuffer>
#include <QImage>

using namespace sup055;
using zorva::Value;

namespace {

// Qt's own BMP writer makes the bytes, so the logo test decodes a real image. The sides differ, 4
// by 3, so that a size check can tell width from height.
zorva::Bytes BitmapBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    // The buffer must be open for writing before save can encode into it; what is written lands in
    // data.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return zorva::Bytes(data.begin(), data.end());
}

// Runs the routines on the database of HostFixture. A test writes rows through HostExec on the
// host's side, then calls a routine, which reads them back through the library's own data module.
class Utility : public test::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        // The library is started first and only then given the host's handle, on top of a fixture
        // that is already set up.
        StartUp();
        DBSync(nullptr, host.Handle(), nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the library is unloaded while the host it was connected to still
        // exists.
        Unload();
        HostFixture::TearDown();
    }

    // The logo is bound as a parameter, so raw bytes and a null value go through the same
    // statement.
    void AddCompany(int code, const std::string& name, const Value& logo)
    {
        HostExec("INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO) VALUES (:c, :n, :l)",
                 {{"c", Value(code)}, {"n", Value(name)}, {"l", logo}});
    }
    // LogotipoEmpresa and EmpresaAtual take no company code, so a test chooses the company here
    // before calling them.
    void MakeCurrent(int code) { DataModule_Library->SetEmpresa(code); }
};

TEST_F(Utility, NomeEmpresa)
{
    AddCompany(1, "Comércio São João", Value());
    // Plain letters are raised and accented ones stay as written, so "São" is expected as "SãO". A
    // code without a row gives an empty name.
    EXPECT_EQ(NomeEmpresa(1), "COMéRCIO SãO JOãO");
    EXPECT_EQ(NomeEmpresa(99), "");
    // Zero and below answer without the database: it is not even reachable now.
    DataModule_Library->Database1.SetHandle(nullptr);
    DataModule_Library->Database1.Params.SetValue("SERVER NAME",
                                                  dir.filePath("missing/none.db").toStdString());
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-3), "<Todas>");
    // A positive code does need the database, which shows that the two calls above got their
    // answer without it.
    EXPECT_THROW(NomeEmpresa(1), zorva::EDatabaseError);
}

TEST_F(Utility, LogotipoEmpresaNeverFails)
{
    AddCompany(1, "Com logo", Value::FromBytes(BitmapBytes()));
    AddCompany(2, "Sem logo", Value());
    // These bytes are present but are no image, so this row tests a failed decode, where company 2
    // tests a null column.
    AddCompany(3, "Logo estragado", Value::FromBytes({'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'}));
    MakeCurrent(1);
    const auto logo = LogotipoEmpresa();
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->size(), QSize(4, 3));
    // Null logo, undecodable logo, and a code with no row at all give the same empty answer.
    for (int code : {2, 3, 42}) {
        MakeCurrent(code);
        EXPECT_FALSE(LogotipoEmpresa().has_value()) << code;
    }
    // Now the query itself fails, and the routine is still expected to return nothing instead of
    // throwing.
    HostExec("DROP TABLE ZORVA_FIS.EMPRESA");
    EXPECT_FALSE(LogotipoEmpresa().has_value());
}

TEST_F(Utility, BuscaValorBindsTheKeyAndAppliesTheFilter)
{
    HostExec("INSERT INTO ZORVA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL, CGC) VALUES (10, "
             "'Fornecedor Dez', '1')");
    HostExec("INSERT INTO ZORVA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL, CGC) VALUES (11, "
             "'Fornecedor Onze', '2')");
    EXPECT_EQ(
        BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "", Value(10)).AsString(),
        "Fornecedor Dez");
    EXPECT_EQ(BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "CGC = '2'", Value(11))
                  .AsString(),
              "Fornecedor Onze");
    // Supplier 10 exists, but its CGC is '1'. Key and filter must both hold, so no row is left and
    // the result is null.
    EXPECT_TRUE(
        BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "CGC = '2'", Value(10))
            .IsNull());
    EXPECT_TRUE(
        BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "", Value(12)).IsNull());
    EXPECT_TRUE(
        BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "", Value()).IsNull());
    // The key is only ever bound: text that looks like SQL is a value, which against a number key
    // is no number (as on Oracle), and runs nothing.
    try {
        BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "", Value("10 or 1=1"));
        // Reached when no exception came; without it the test would pass silently.
        ADD_FAILURE() << "no error";
    } catch (const zorva::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "ORA-01722: invalid number");
    }
    // Text that is a number does match a number key: "11" finds supplier 11.
    EXPECT_EQ(
        BuscaValor("ZORVA_MAT.Fornecedor", "Razao_Social", "codigo_fornecedor", "", Value("11")).AsString(),
        "Fornecedor Onze");
    // A missing table raises an error, unlike a missing row, which reads as null.
    EXPECT_THROW(BuscaValor("ZORVA_MAT.Nada", "X", "Y", "", Value(1)), zorva::EDatabaseError);
}

TEST_F(Utility, ValorConfigAndEmpresaAtual)
{
    EXPECT_TRUE(ValorConfig("Utiliza_Objeto_Custo_Entrada").IsNull()); // empty table
    HostExec("INSERT INTO ZORVA.CONFIG_ZORVA (UTILIZA_OBJETO_CUSTO_ENTRADA, DATA_SISTEMA_CUSTO_NE) "
             "VALUES (1, :d)",
             {{"d", Value(zorva::DateTime::Encode(2023, 7, 1))}});
    EXPECT_EQ(ValorConfig("Utiliza_Objeto_Custo_Entrada").AsInteger(), 1);
    EXPECT_EQ(ValorConfig("Data_Sistema_Custo_NE").AsDateTime(), zorva::DateTime::Encode(2023, 7, 1));
    // An unknown column is an error, while a known column in an empty table was null above.
    EXPECT_THROW(ValorConfig("No_Such_Column"), zorva::EDatabaseError);

    MakeCurrent(5);
    EXPECT_EQ(EmpresaAtual(), Value(5));
    EXPECT_TRUE(TemPermissao("print", "F_Relatorio_Conferencia_Nota_Entrada"));
}

} // namespace
