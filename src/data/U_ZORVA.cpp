/*
 * Answers short questions to the database, each through a local SharedQuery that is released when
 * the routine returns or throws. Database errors reach the caller, except in LogotipoEmpresa,
 * which turns them into "no logo". The current company is not held here: LogotipoEmpresa and
 * EmpresaAtual ask the database session for it, so the answer follows the last SET_EMPRESA on that
 * connection.
 */
#include "src/data/U_ZORVA.h"

#include "platform/db/Query.h"

#include <QByteArray>

namespace sup055 {
namespace {

using zorva::Query;

// A query on the shared connection, freed by its owner's scope on every way out.
struct SharedQuery : Query {
    explicit SharedQuery(const char* databaseName = "Data_Base") { SetDatabaseName(databaseName); }
};

std::string UpperLatinOnly(std::string s)
{
    // Works byte by byte. In UTF-8 the bytes of an accented letter all lie outside "a".."z", so
    // "Ação" becomes "AçãO" and no character is split.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

bool TemPermissao(const std::string&, const std::string&)
{
    return true;
}

std::string NomeEmpresa(double code)
{
    if (code <= 0) return "<Todas>";
    SharedQuery q;
    q.SQL().Add("select RAZAO_SOCIAL NOME from ZORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.ParamByName("empresa").SetAsFloat(code);
    q.Open();
    // The field is read only when there is a row, and the name is copied out before the query
    // closes.
    const std::string name = q.IsEmpty() ? std::string() : q.FieldByName("NOME").AsString();
    q.Close();
    return UpperLatinOnly(name);
}

std::optional<QImage> LogotipoEmpresa()
{
    // The query is created inside the try, so a connection failure also ends as a missing logo.
    try {
        SharedQuery q;
        q.SQL().Add("SELECT LOGOTIPO FROM ZORVA_FIS.EMPRESA");
        q.SQL().Add(" WHERE CODIGO_EMPRESA = ZORVA.PKG_ZORVA.GET_EMPRESA");
        q.Open();
        if (q.IsEmpty() || q.FieldByName("LOGOTIPO").IsNull()) return std::nullopt;
        const zorva::Bytes bytes = q.FieldByName("LOGOTIPO").AsBytes();
        QImage picture;
        if (!picture.loadFromData(
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                "BMP"))
            return std::nullopt;
        return picture;
    } catch (...) {
        // A missing logo never stops a report.
        return std::nullopt;
    }
}

std::string UsuarioAtual()
{
    SharedQuery q;
    // USER is a reserved word in Oracle, so the alias needs its quotes. DUAL gives exactly one
    // row, hence no test for an empty result.
    q.SQL().Add("select user \"USER\" from dual");
    q.Open();
    return q.FieldByName("USER").AsString();
}

zorva::Value BuscaValor(const std::string& table, const std::string& column, const std::string& keyColumn,
                        const std::string& filter, const zorva::Value& keyValue)
{
    SharedQuery q;
    q.SQL().Add("SELECT " + column + " FROM " + table + " WHERE " + keyColumn + " = :1");
    // The parentheses keep an OR inside the filter: with "A=1 OR B=2" unbracketed, rows with B=2
    // would match whatever their key.
    if (!filter.empty()) q.SQL().Add("AND (" + filter + ")");
    q.ParamByName("1").SetAsString(keyValue.AsString());
    q.Open();
    return q.IsEmpty() ? zorva::Value() : q.Fields(0).AsValue();
}

zorva::Value ValorConfig(const std::string& column)
{
    SharedQuery q;
    // The same text is used as SQL and as the field name below, so pass a plain column name.
    q.SQL().Add("SELECT " + column + " FROM ZORVA.CONFIG_ZORVA");
    q.Open();
    return q.IsEmpty() ? zorva::Value() : q.FieldByName(column).AsValue();
}

zorva::Value EmpresaAtual()
{
    SharedQuery q;
    q.SQL().Add("select ZORVA.PKG_ZORVA.Get_Empresa EMPRESA from dual");
    q.Open();
    return zorva::Value(static_cast<std::int32_t>(q.FieldByName("EMPRESA").AsInteger()));
}

zorva::DateTime DataHoraServidor()
{
    SharedQuery q("data_base");
    q.SQL().Add("SELECT SYSDATE \"Data\" FROM DUAL");
    q.Open();
    const zorva::DateTime now = q.FieldByName("Data").AsDateTime();
    q.Close();
    return now;
}

std::string LeParametrosSessao()
{
    SharedQuery q("data_base");
    q.SQL().Add("select * from zorva.zorva_session where name like '*BDE*%' order by n_value");
    q.Open();
    std::string lines;
    for (; !q.Eof(); q.Next()) {
        std::string name = q.FieldByName("name").AsString();
        // The search resumes where the marker was cut, so "*BDE**BDE*X" becomes "X".
        for (size_t at = name.find("*BDE*"); at != std::string::npos; at = name.find("*BDE*", at))
            name.erase(at, 5);
        lines += name + "=" + q.FieldByName("c_value").AsString() + "\r\n";
    }
    q.Close();
    q.SQL().Clear();
    // Runs after every row has been copied, so a failed read leaves the rows in the table.
    q.SQL().Add("delete zorva.zorva_session where name like '*BDE*%'");
    q.ExecSQL();
    return lines;
}

} // namespace sup055
