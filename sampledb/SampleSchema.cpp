// The sample database's schema, written in Oracle's DDL and run through the embedded engine, so the
// tables carry Oracle's types and live under their schemas exactly as the module's texts name them.
//
// Every column a text of the module reads is here; primary keys sit on the columns the texts join
// to, indexes on the columns they join from. Only key columns are NOT NULL, so a fixture can write a
// row with just the columns a text names. There are no foreign-key constraints: the module only
// reads, and fixtures must be free to write partial data.
//
// Names the main report text selects as aliases (ORDEM, CODIGO_MATERIAL, FORNECEDOR ...) must never
// be columns of NOTA_ENTRADA: the text selects NOTA_ENTRADA.* beside them inside a derived table,
// and Oracle refuses a derived table with two columns of one name.
#include "sampledb/SampleSchema.h"

#include "platform/db/Driver.h"

namespace zorva::sampledb {

// Keeps the schema as a list of single DDL statements, built once, and runs them in list order on
// a given connection. The order matters: a table stands before its indexes, and PROPRIEDADE_RURAL
// before the view that reads it. No statement has an "if not exists" form, so the list is meant
// for a database without these objects; a second run would stop at the first table. Four of the
// tables also serve the stored routines: MENSAGEM_ERRO, INCONSISTENCIA_CONTABILIZACAO,
// ORDEM_COMPRA_ENTREGUE and TITULO_PAGAR, so renaming their columns breaks those queries too.
const std::vector<std::string>& SchemaStatements()
{
    // Each element is one statement without a closing semicolon. Neighbouring literals are joined
    // by the language, which the two-piece index statements use, so a comma lost between elements
    // would silently fuse two statements into one. Shared keys keep one precision throughout:
    // SEQUENCIAL_NOTA_ENTRADA is NUMBER(10) wherever it appears. CODIGO_ERRO has nine characters,
    // exactly the length of "ORA-00942". CHAVE_ACESSO is text because its 44 characters exceed the
    // 38 digits of a NUMBER. The composite key of ORDEM_COMPRA_ENTREGUE stops an order from being
    // listed twice for an invoice, and its leading column serves the lookup by invoice.
    static const std::vector<std::string> statements = {
        // ZORVA: the host's session hand-off, the configuration row, the error messages.
        R"(CREATE TABLE ZORVA.ZORVA_SESSION (
             NAME    VARCHAR2(100),
             C_VALUE VARCHAR2(4000),
             N_VALUE NUMBER))",
        R"(CREATE TABLE ZORVA.CONFIG_ZORVA (
             UTILIZA_OBJETO_CUSTO_ENTRADA NUMBER(1),
             DATA_SISTEMA_CUSTO_NE        DATE))",
        R"(CREATE TABLE ZORVA.MENSAGEM_ERRO (
             CODIGO_ERRO VARCHAR2(9) NOT NULL PRIMARY KEY,
             MENSAGEM    VARCHAR2(1000)))",

        // ZORVA_FIS: companies, accounting inconsistencies, tax situations, tax types, assets.
        R"(CREATE TABLE ZORVA_FIS.EMPRESA (
             CODIGO_EMPRESA NUMBER(3) NOT NULL PRIMARY KEY,
             RAZAO_SOCIAL   VARCHAR2(60),
             NOME_FANTASIA  VARCHAR2(40),
             CNPJ           VARCHAR2(18),
             CIDADE         VARCHAR2(40),
             UF             VARCHAR2(2),
             LOGOTIPO       BLOB))",
        // No DESCRICAO column: the review list selects i.* beside its own DESCRICAO.
        R"(CREATE TABLE ZORVA_FIS.INCONSISTENCIA_CONTABILIZACAO (
             CODIGO_EMPRESA NUMBER(3),
             DATA           DATE,
             CHAVE          NUMBER(12),
             ESPECIE        VARCHAR2(30),
             DOCUMENTO      VARCHAR2(30),
             DESCRICAO_ERRO VARCHAR2(4000)))",
        R"(CREATE TABLE ZORVA_FIS.SITUACAO_TRIBUTARIA (
             CODIGO_SITUACAO_TRIBUTARIA NUMBER(3) NOT NULL PRIMARY KEY,
             DESCRICAO                  VARCHAR2(100),
             CODIGO_TIPO_TRIBUTACAO     NUMBER(1)))",
        R"(CREATE TABLE ZORVA_FIS.SITUACAO_TRIBUTARIA_IPI (
             CODIGO_SITUACAO_IPI    NUMBER(3) NOT NULL PRIMARY KEY,
             DESCRICAO              VARCHAR2(100),
             CODIGO_TIPO_TRIBUTACAO NUMBER(1)))",
        R"(CREATE TABLE ZORVA_FIS.SITUACAO_TRIBUTARIA_PIS_COFINS (
             CODIGO_SITUACAO_PIS_COFINS NUMBER(3) NOT NULL PRIMARY KEY,
             DESCRICAO                  VARCHAR2(100),
             CODIGO_TIPO_TRIBUTACAO     NUMBER(1)))",
        R"(CREATE TABLE ZORVA_FIS.TIPO_IMPOSTO (
             CODIGO_TIPO_IMPOSTO NUMBER(3) NOT NULL PRIMARY KEY,
             DESCRICAO           VARCHAR2(60)))",
        R"(CREATE TABLE ZORVA_FIS.BEM (
             ID_BEM          NUMBER(10) NOT NULL PRIMARY KEY,
             CODIGO_BEM      VARCHAR2(20),
             DESCRICAO       VARCHAR2(100),
             CODIGO_EMPRESA  NUMBER(3),
             DATA_AQUISICAO  DATE))",

        // ZORVA_MAT: entry invoices and what they reference.
        R"(CREATE TABLE ZORVA_MAT.FORNECEDOR (
             CODIGO_FORNECEDOR         NUMBER(8) NOT NULL PRIMARY KEY,
             RAZAO_SOCIAL              VARCHAR2(60),
             CGC                       VARCHAR2(18),
             ENDERECO                  VARCHAR2(60),
             NUMERO                    VARCHAR2(10),
             CIDADE                    VARCHAR2(40),
             UF                        VARCHAR2(2),
             FONE                      VARCHAR2(20),
             CODIGO_BANCO              VARCHAR2(3),
             CODIGO_AGENCIA            VARCHAR2(6),
             DIGITO_AGENCIA            VARCHAR2(2),
             CONTA_CORRENTE_FORNECEDOR VARCHAR2(15),
             DIGITO_CONTA_CORRENTE     VARCHAR2(2)))",
        R"(CREATE TABLE ZORVA_MAT.MATERIAL (
             CODIGO_MATERIAL       NUMBER(8) NOT NULL PRIMARY KEY,
             NOME                  VARCHAR2(150),
             CODIGO_UNIDADE_MEDIDA VARCHAR2(3)))",
        R"(CREATE TABLE ZORVA_MAT.ALMOXARIFADO (
             CODIGO_ALMOXARIFADO NUMBER(4) NOT NULL PRIMARY KEY,
             NOME                VARCHAR2(40)))",
        R"(CREATE TABLE ZORVA_MAT.CATEGORIA_NOTA_ENTRADA (
             SEQUENCIAL_CATEGORIA_ENTRADA NUMBER(4) NOT NULL PRIMARY KEY,
             DESCRICAO                    VARCHAR2(60),
             DEVOLUCAO                    NUMBER(1),
             INFORMAR_EQUIPAMENTO_ITEM    NUMBER(1)))",
        R"(CREATE TABLE ZORVA_MAT.NOTA_ENTRADA (
             SEQUENCIAL_NOTA_ENTRADA      NUMBER(10) NOT NULL PRIMARY KEY,
             CODIGO_EMPRESA               NUMBER(3),
             NOTA_ENTRADA                 NUMBER(10),
             NUMERO_COMPLEMENTO           NUMBER(10),
             SERIE                        VARCHAR2(3),
             ESPECIE                      VARCHAR2(5),
             DATA_EMISSAO                 DATE,
             DATA_ENTRADA                 DATE,
             CODIGO_FORNECEDOR            NUMBER(8),
             CODIGO_CLIENTE               NUMBER(8),
             SEQUENCIAL_CATEGORIA_ENTRADA NUMBER(4),
             CODIGO_OBJETO_CUSTO          NUMBER(6),
             CODIGO_EMPENHO               NUMBER(8),
             ORIGEM                       VARCHAR2(1),
             ID_PROPRIEDADE_RURAL         NUMBER(8),
             TOTAL_PRODUTOS               NUMBER(15,2),
             DESCONTOS                    NUMBER(15,2),
             FRETE                        NUMBER(15,2),
             DESPESAS_ACESSORIAS          NUMBER(15,2),
             VALOR_TOTAL                  NUMBER(15,2),
             CHAVE_ACESSO                 VARCHAR2(44),
             OBSERVACAO                   VARCHAR2(200)))",
        "CREATE INDEX ZORVA_MAT.NOTA_ENTRADA_DATA ON ZORVA_MAT.NOTA_ENTRADA (DATA_ENTRADA)",
        "CREATE INDEX ZORVA_MAT.NOTA_ENTRADA_NUMERO ON ZORVA_MAT.NOTA_ENTRADA (NOTA_ENTRADA)",
        R"(CREATE TABLE ZORVA_MAT.ITEM_ENTRADA (
             SEQUENCIAL_ITEM_ENTRADA     NUMBER(12) NOT NULL PRIMARY KEY,
             SEQUENCIAL_NOTA_ENTRADA     NUMBER(10),
             CODIGO_MATERIAL             NUMBER(8),
             CODIGO_ALMOXARIFADO         NUMBER(4),
             QUANTIDADE                  NUMBER(15,4),
             VALOR_UNITARIO              NUMBER(15,4),
             VALOR_UNITARIO_ITEM         NUMBER(15,4),
             VALOR_TOTAL                 NUMBER(15,2),
             PERCENTUAL_DESCONTO         NUMBER(5,2),
             VALOR_DESCONTO              NUMBER(15,2),
             PERCENTUAL_ACRESCIMO        NUMBER(5,2),
             VALOR_ACRESCIMO             NUMBER(15,2),
             VALOR_FRETE                 NUMBER(15,2),
             DESPESAS_ACESSORIAS         NUMBER(15,2),
             CODIGO_NATUREZA_OPERACAO    NUMBER(4),
             CODIGO_TIPO_IMPOSTO         NUMBER(3),
             CODIGO_SITUACAO_TRIBUTARIA  NUMBER(3),
             SITUACAO_TRIBUTARIA_ICMS    VARCHAR2(3),
             ICMS                        NUMBER(5,2),
             ALIQUOTA_ICMS_NFE           NUMBER(5,2),
             REDUCAO_ICMS                NUMBER(5,2),
             BASE_CALCULO_ICMS           NUMBER(15,2),
             VALOR_ICMS_NFE              NUMBER(15,2),
             SITUACAO_TRIBUTARIA_IPI     NUMBER(3),
             IPI                         NUMBER(5,2),
             ALIQUOTA_IPI_NFE            NUMBER(5,2),
             BASE_CALCULO_IPI            NUMBER(15,2),
             VALOR_IPI                   NUMBER(15,2),
             ALIQUOTA_ICMS_ST            NUMBER(5,2),
             ALIQUOTA_REDUCAO_ICMS_ST    NUMBER(5,2),
             BASE_CALCULO_ICMS_ST        NUMBER(15,2),
             VALOR_ICMS_ST               NUMBER(15,2),
             SITUACAO_TRIBUTARIA_PIS     NUMBER(3),
             ALIQUOTA_PIS                NUMBER(5,2),
             BASE_CALCULO_PIS            NUMBER(15,2),
             VALOR_PIS_NFE               NUMBER(15,2),
             SITUACAO_TRIBUTARIA_COFINS  NUMBER(3),
             ALIQUOTA_COFINS             NUMBER(5,2),
             BASE_CALCULO_COFINS         NUMBER(15,2),
             VALOR_COFINS_NFE            NUMBER(15,2),
             DIFERENCIAL_ALIQUOTA        NUMBER(5,2),
             BASE_DIFERENCIAL_ALIQUOTA   NUMBER(15,2),
             VALOR_DIFERENCIAL_ALIQUOTA  NUMBER(15,2)))",
        "CREATE INDEX ZORVA_MAT.ITEM_ENTRADA_NOTA ON ZORVA_MAT.ITEM_ENTRADA (SEQUENCIAL_NOTA_ENTRADA)",
        "CREATE INDEX ZORVA_MAT.ITEM_ENTRADA_ALMOXARIFADO ON ZORVA_MAT.ITEM_ENTRADA (CODIGO_ALMOXARIFADO)",
        R"(CREATE TABLE ZORVA_MAT.TRIBUTACAO_ENTRADA (
             SEQUENCIAL_TRIBUTACAO    NUMBER(12) NOT NULL PRIMARY KEY,
             SEQUENCIAL_NOTA_ENTRADA  NUMBER(10),
             CODIGO_NATUREZA_OPERACAO NUMBER(4),
             CODIGO_TIPO_IMPOSTO      NUMBER(3),
             CODIGO_TIPO_TRIBUTACAO   NUMBER(1),
             BASE_CALCULO             NUMBER(15,2),
             ALIQUOTA                 NUMBER(5,2),
             IMPOSTO_CREDITADO        NUMBER(15,2)))",
        "CREATE INDEX ZORVA_MAT.TRIBUTACAO_ENTRADA_NOTA ON ZORVA_MAT.TRIBUTACAO_ENTRADA "
        "(SEQUENCIAL_NOTA_ENTRADA)",
        R"(CREATE TABLE ZORVA_MAT.NOTA_ENTRADA_CUSTO (
             SEQUENCIAL_NOTA_ENTRADA NUMBER(10) NOT NULL,
             SEQUENCIA               NUMBER(4) NOT NULL,
             CODIGO_EMPENHO          NUMBER(8),
             CODIGO_OBJETO_CUSTO     NUMBER(6),
             VALOR                   NUMBER(15,2),
             PRIMARY KEY (SEQUENCIAL_NOTA_ENTRADA, SEQUENCIA)))",
        R"(CREATE TABLE ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA (
             SEQUENCIAL_OBJETO_CUSTO_ITEM NUMBER(12) NOT NULL PRIMARY KEY,
             SEQUENCIAL_NOTA_ENTRADA      NUMBER(10),
             SEQUENCIAL_ITEM_ENTRADA      NUMBER(12),
             CODIGO_MATERIAL              NUMBER(8),
             CODIGO_ALMOXARIFADO          NUMBER(4),
             CODIGO_OBJETO_CUSTO          NUMBER(6),
             CODIGO_EMPENHO               NUMBER(8),
             ID_BEM                       NUMBER(10),
             VALOR                        NUMBER(15,2)))",
        "CREATE INDEX ZORVA_MAT.OBJETO_CUSTO_ITEM_MATERIAL ON ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA "
        "(CODIGO_MATERIAL, SEQUENCIAL_NOTA_ENTRADA)",
        // The purchase orders an invoice delivered: read by concatena_ordem_compra.
        R"(CREATE TABLE ZORVA_MAT.ORDEM_COMPRA_ENTREGUE (
             SEQUENCIAL_NOTA_ENTRADA NUMBER(10) NOT NULL,
             NUMERO_ORDEM_COMPRA     NUMBER(10) NOT NULL,
             DATA_EMISSAO            DATE,
             PRIMARY KEY (SEQUENCIAL_NOTA_ENTRADA, NUMERO_ORDEM_COMPRA)))",

        // ZORVA_GER: cost objects and commitments.
        R"(CREATE TABLE ZORVA_GER.OBJETO_CUSTO (
             CODIGO_OBJETO_CUSTO NUMBER(6) NOT NULL PRIMARY KEY,
             DESCRICAO           VARCHAR2(60)))",
        R"(CREATE TABLE ZORVA_GER.EMPENHO (
             CODIGO_EMPENHO NUMBER(8) NOT NULL PRIMARY KEY,
             DESCRICAO      VARCHAR2(60),
             ANO            NUMBER(4),
             VALOR          NUMBER(15,2)))",

        // ZORVA_VEN: rural properties (the module reads the view), customer returns, products.
        R"(CREATE TABLE ZORVA_VEN.PROPRIEDADE_RURAL (
             ID_PROPRIEDADE_RURAL NUMBER(8) NOT NULL PRIMARY KEY,
             NOME                 VARCHAR2(60),
             MUNICIPIO            VARCHAR2(40),
             UF                   VARCHAR2(2),
             INSCRICAO_ESTADUAL   VARCHAR2(20),
             AREA_HECTARES        NUMBER(10,2)))",
        R"(CREATE VIEW ZORVA_VEN.V_PROPRIEDADE_RURAL AS
           SELECT P.ID_PROPRIEDADE_RURAL,
                  P.NOME||' - '||P.MUNICIPIO||'/'||P.UF DESCRICAO,
                  P.INSCRICAO_ESTADUAL
             FROM ZORVA_VEN.PROPRIEDADE_RURAL P)",
        R"(CREATE TABLE ZORVA_VEN.PRODUTO (
             SEQUENCIAL_PRODUTO    NUMBER(8) NOT NULL PRIMARY KEY,
             CODIGO_PRODUTO        VARCHAR2(20),
             DESCRICAO             VARCHAR2(150),
             CODIGO_UNIDADE_MEDIDA VARCHAR2(3)))",
        R"(CREATE TABLE ZORVA_VEN.DEVOLUCAO_CLIENTE (
             SEQUENCIAL_DEVOLUCAO    NUMBER(10) NOT NULL PRIMARY KEY,
             SEQUENCIAL_NOTA_ENTRADA NUMBER(10),
             CODIGO_CLIENTE          NUMBER(8),
             DATA_DEVOLUCAO          DATE,
             MOTIVO                  VARCHAR2(100)))",
        "CREATE INDEX ZORVA_VEN.DEVOLUCAO_CLIENTE_NOTA ON ZORVA_VEN.DEVOLUCAO_CLIENTE "
        "(SEQUENCIAL_NOTA_ENTRADA)",
        R"(CREATE TABLE ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO (
             SEQUENCIAL_ITEM_DEVOLUCAO NUMBER(12) NOT NULL PRIMARY KEY,
             SEQUENCIAL_DEVOLUCAO      NUMBER(10),
             SEQUENCIAL_NOTA_ENTRADA   NUMBER(10),
             SEQUENCIAL_PRODUTO        NUMBER(8),
             CODIGO_ALMOXARIFADO       NUMBER(4),
             QUANTIDADE                NUMBER(15,4),
             VALOR_UNITARIO            NUMBER(15,4),
             VALOR_TOTAL               NUMBER(15,2),
             ICMS                      NUMBER(5,2),
             IPI                       NUMBER(5,2),
             VALOR_IPI                 NUMBER(15,2)))",
        "CREATE INDEX ZORVA_VEN.ITEM_DEVOLUCAO_NOTA ON ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO "
        "(SEQUENCIAL_NOTA_ENTRADA)",

        // ZORVA_FIN: customers, payable titles and their cost lines.
        R"(CREATE TABLE ZORVA_FIN.CLIENTE (
             CODIGO_CLIENTE NUMBER(8) NOT NULL PRIMARY KEY,
             RAZAO_SOCIAL   VARCHAR2(60),
             CGC            VARCHAR2(18),
             ENDERECO       VARCHAR2(60),
             NUMERO         VARCHAR2(10),
             CIDADE         VARCHAR2(40),
             UF             VARCHAR2(2),
             FONE           VARCHAR2(20)))",
        R"(CREATE TABLE ZORVA_FIN.TITULO_PAGAR (
             SEQUENCIAL_TITULO_PAGAR NUMBER(12) NOT NULL PRIMARY KEY,
             SEQUENCIAL_NOTA_ENTRADA NUMBER(10),
             CODIGO_EMPRESA          NUMBER(3),
             CODIGO_FORNECEDOR       NUMBER(8),
             NUMERO_TITULO           VARCHAR2(20),
             PARCELA                 NUMBER(3),
             DATA_EMISSAO            DATE,
             DATA_VENCIMENTO         DATE,
             VALOR                   NUMBER(15,2)))",
        "CREATE INDEX ZORVA_FIN.TITULO_PAGAR_NOTA ON ZORVA_FIN.TITULO_PAGAR (SEQUENCIAL_NOTA_ENTRADA)",
        R"(CREATE TABLE ZORVA_FIN.CUSTO_TITULO_PAGAR (
             SEQUENCIAL_TITULO_PAGAR NUMBER(12) NOT NULL,
             SEQUENCIA               NUMBER(4) NOT NULL,
             CODIGO_EMPENHO          NUMBER(8),
             CODIGO_OBJETO_CUSTO     NUMBER(6),
             VALOR                   NUMBER(15,2),
             PRIMARY KEY (SEQUENCIAL_TITULO_PAGAR, SEQUENCIA)))",

        // ZORVA_RH: employees and the companies they work for.
        R"(CREATE TABLE ZORVA_RH.FUNCIONARIO (
             CODIGO_FUNCIONARIO NUMBER(8) NOT NULL PRIMARY KEY,
             NOME               VARCHAR2(60),
             USERNAME           VARCHAR2(30)))",
        R"(CREATE TABLE ZORVA_RH.FUNCIONARIO_EMPRESA (
             CODIGO_FUNCIONARIO NUMBER(8) NOT NULL,
             CODIGO_EMPRESA     NUMBER(3) NOT NULL,
             PRIMARY KEY (CODIGO_FUNCIONARIO, CODIGO_EMPRESA)))",
    };
    // The list is shared and const, so callers can walk it but not extend it; a new table goes
    // into the initializer, ahead of whatever refers to it. Amounts are NUMBER(15,2), while
    // quantities and unit prices in the item tables have four decimals, so a line total needs
    // rounding: 3 at 0.3333 is 0.9999 and is kept as 1.00. Rates are NUMBER(5,2), which ends at
    // 999.99. The view builds its DESCRICAO from three columns: NOME "BOA VISTA", MUNICIPIO
    // "LONDRINA" and UF "PR" give "BOA VISTA - LONDRINA/PR".
    return statements;
}

// Opens no transaction and commits nothing, so that stays with the caller, who also owns the
// connection. An exception from a statement leaves the loop at once: the statements before it have
// run, the later ones have not, and nothing here drops what was made. The caller therefore has to
// roll back or discard the database on failure. It must run before rows are written and before the
// PostgreSQL routines script, whose list functions name tables created here.
void CreateSchema(Connection& connection)
{
    // Each statement is prepared just before it runs, not all of them up front, because preparing
    // an index or a view can already need its table: NOTA_ENTRADA_DATA cannot be prepared on
    // SQLite until NOTA_ENTRADA exists. The prepared statement is a temporary of this one
    // expression, so the loop keeps no handle to it while the next statement changes the schema.
    // There is nothing to bind and no rows to fetch, hence the bare Execute.
    for (const auto& ddl : SchemaStatements())
        connection.Prepare(ddl)->Execute();
}

} // namespace zorva::sampledb
