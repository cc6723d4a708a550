// The sample database: schema, role and deterministic data.
//
// Data comes in two layers. Reference data (companies, employees, suppliers, materials, tax
// situations, cost objects ...) is fixed or drawn from the generator key. Invoices follow: the first
// ones are scripted, one for each case the report must show (so even a tiny database holds every
// case), the rest are drawn with realistic proportions. On the embedded engine every row goes through
// the Oracle dialect's INSERT on its schema-qualified table with bound values, inside one transaction,
// each table through one prepared statement; on a server the same rows go a batch at a time (Table).
// The server's side of the database (its schemas, mark, routines and role) is SampleServer.cpp.
#include "sampledb/SampleDatabase.h"

#include "sampledb/Random.h"
#include "sampledb/SampleNames.h"
#include "sampledb/SampleRoutines.h"
#include "sampledb/SampleSchema.h"
#include "sampledb/SampleWriting.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileCommit.h"
#include "platform/core/Settings.h"
#include "platform/core/Strings.h"
#include "platform/db/Driver.h"
#include "platform/pg/PgDriver.h"
#include "platform/sqlite/OracleDialect.h"
#include "platform/sqlite/OracleEngine.h"
#include "platform/sqlite/SqliteDriver.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace zorva::sampledb {
namespace {

// ---------------------------------------------------------------------------------------------
// Writing rows

// One table's rows. On the embedded engine each row is one run of a prepared INSERT: a call, no
// round trip. On a server a round trip per row would cost more than the rest of the generator, so
// rows are gathered as one JSON array and sent a batch at a time to an INSERT that reads them back
// with the table's own row type (one prepared statement per table, whatever the values' kinds).
class Table {
public:
    // The INSERT is prepared here, so the table must already exist when the object is built. The
    // order of the columns is the contract with Insert, whose values carry no names, only
    // positions.
    Table(Connection& connection, std::string name, std::vector<std::string> columns)
        : name_(std::move(name)), columns_(std::move(columns))
    {
        // The connection's real type chooses the path for the life of the object. A PgConnection
        // gets one statement with a single parameter, ROWS, however many columns there are;
        // another connection gets one parameter per column. slots_ stays empty on the first path
        // and batch_ on the second.
        if (auto* server = dynamic_cast<PgConnection*>(&connection)) {
            const oracle::Dialect& pg = oracle::PostgresDialect();
            std::string list;
            for (size_t i = 0; i < columns_.size(); ++i)
                list += (i ? ", " : "") + pg.Ident(columns_[i]);
            // json_populate_recordset makes one row of the table's own row type from each object
            // of the array, matching keys to columns by name. The typed NULL given first only
            // names that type. The same list stands in the INSERT and in the SELECT, so both sides
            // pair up whatever order the table declares its columns in.
            statement_ = server->PrepareNative("INSERT INTO " + pg.Table(name_) + " (" + list + ") SELECT " +
                                               list + " FROM json_populate_recordset(CAST(NULL AS " +
                                               pg.Table(name_) + "), :ROWS)");
            batched_ = true;
            return;
        }
        // For columns A and B this builds "INSERT INTO T (A, B) VALUES (:A, :B)". Each parameter
        // is named after its column, which is what lets the slots be looked up by column name
        // below.
        std::string sql = "INSERT INTO " + name_ + " (";
        std::string values;
        for (size_t i = 0; i < columns_.size(); ++i) {
            sql += (i ? ", " : "") + columns_[i];
            values += (i ? ", :" : ":") + columns_[i];
        }
        sql += ") VALUES (" + values + ")";
        statement_ = connection.Prepare(sql);
        // Each column's parameter is looked up once; every row then binds by slot.
        for (const std::string& column : columns_)
            slots_.push_back(statement_->ParamSlot(column));
    }

    // Values in the order of the columns given at construction.
    void Insert(std::initializer_list<Value> values)
    {
        // Both paths below walk the values and index slots_ or columns_ by position, so one value
        // too many would read past the end of the list and one too few would leave a column out.
        // The test comes before the row is counted or any of it is bound.
        if (values.size() != columns_.size())
            throw Exception("Sample data for " + name_ + " has " + std::to_string(values.size()) +
                            " values for " + std::to_string(columns_.size()) + " columns");
        // Counted when the row is handed over, not when it reaches the database: Rows() includes
        // the rows still waiting in batch_.
        ++rows_;
        if (batched_) {
            AddToBatch(values);
            return;
        }
        size_t i = 0;
        for (const Value& v : values) {
            const BindType type = v.Kind() == ValueKind::DateTime ? BindType::DateTime
                                  : v.Kind() == ValueKind::Blob   ? BindType::Blob
                                                                  : BindType::Auto;
            // slots_ was filled in column order, so advancing i with each value keeps value and
            // parameter paired with no lookup by name for every row.
            statement_->BindSlot(slots_[i++], v, type);
        }
        statement_->Execute();
    }

    // Sends the rows still gathered (nothing to do on the embedded engine).
    void Flush()
    {
        // A batch without rows would be sent as a lone "]", which is not JSON. The test also lets
        // Flush be called again when the last row happened to fill a batch and was sent with it.
        if (batch_.empty()) return;
        // AddToBatch leaves the array open so that rows can still be added; the text is valid JSON
        // only from here on.
        batch_ += ']';
        statement_->Bind("ROWS", Value(std::move(batch_)), BindType::String);
        // A moved-from string holds an unspecified value, while the next AddToBatch asks
        // batch_.empty() whether to begin with "[{" or ",{". Clearing it makes sure that the next
        // batch starts a new array.
        batch_.clear();
        statement_->Execute();
    }

    const std::string& Name() const { return name_; }
    std::int64_t Rows() const { return rows_; }

private:
    // A batch is sent once its text passes this size: big enough that round trips do not count,
    // small enough that the server parses it in one go.
    static constexpr size_t kBatchBytes = 4 << 20;

    // Two rows of columns A and B grow the text as [{"A":1,"B":2} and then ,{"A":3,"B":4}. Insert
    // has already compared the number of values with the columns, so columns_[i++] stays in range.
    void AddToBatch(std::initializer_list<Value> values)
    {
        batch_ += batch_.empty() ? "[{" : ",{";
        size_t i = 0;
        for (const Value& v : values) {
            if (i) batch_ += ',';
            AppendJsonString(batch_, columns_[i++]);
            batch_ += ':';
            AppendJsonValue(batch_, v);
        }
        batch_ += '}';
        // Tested once the whole row is in, so a batch is cut only between rows and may pass the
        // limit by part of one row. Rows under the limit wait for an explicit Flush: no destructor
        // sends them, and an owner that forgets the call loses the tail of the table.
        if (batch_.size() >= kBatchBytes) Flush();
    }

    static void AppendJsonString(std::string& out, std::string_view text)
    {
        static const char hex[] = "0123456789abcdef";
        out += '"';
        for (const char c : text) {
            // Where plain char is signed, the bytes of an accented letter are negative: they would
            // count as below 0x20 and index the hex table out of range.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
        out += '"';
    }

    // Numbers in their shortest exact form (never through the locale), dates as the server reads
    // them, a blob as bytea's hex text, an empty text as NULL (Oracle's rule, as the driver binds it).
    static void AppendJsonValue(std::string& out, const Value& v)
    {
        // Room for a 64-bit integer (at most 20 characters) and for the shortest form of a double
        // (at most 24), which is why the result of to_chars is used without testing its error
        // code.
        char buf[32];
        switch (v.Kind()) {
        case ValueKind::Null:
            out += "null";
            return;
        case ValueKind::Integer: {
            const auto r = std::to_chars(buf, buf + sizeof buf, v.AsInteger());
            out.append(buf, r.ptr);
            return;
        }
        case ValueKind::Float: {
            const double d = v.AsFloat();
            // JSON has no notation for infinity or NaN. Stopping here points at the bad value,
            // where the server could only refuse the batch as a whole.
            if (!std::isfinite(d)) throw Exception("Sample data holds a number that is not finite");
            const auto r = std::to_chars(buf, buf + sizeof buf, d);
            out.append(buf, r.ptr);
            return;
        }
        case ValueKind::DateTime:
            AppendJsonString(out, v.AsDateTime().ToIso());
            return;
        case ValueKind::Blob: {
            static const char hex[] = "0123456789abcdef";
            // The literal yields a quote, two backslashes and an x. JSON reads the two backslashes
            // as one, so the server sees \x followed by two hex digits per byte: the bytes 0x42
            // 0x4D arrive as \x424d.
            out += "\"\\\\x";
            for (const std::uint8_t b : v.AsBytes()) {
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += '"';
            return;
        }
        default: {
            const std::string text = v.AsString();
            if (text.empty())
                out += "null";
            else
                AppendJsonString(out, text);
            return;
        }
        }
    }

    std::string name_;
    std::vector<std::string> columns_;
    std::vector<int> slots_; // per column: its parameter's slot in statement_ (embedded engine)
    std::unique_ptr<Statement> statement_;
    bool batched_ = false; // rows go to a server in batches
    std::string batch_;    // the rows gathered and not yet sent: a JSON array still open
    std::int64_t rows_ = 0;
};

// Money in cents, rates in hundredths of a percent: whole numbers while computing, decimals only when
// written, so totals add up to the cent.
Value Money(std::int64_t cents)
{
    // 12345 becomes 123.45. Sums and splits are done in cents by the callers, and the result of
    // this conversion goes straight into a row, so the inexactness of a double never accumulates.
    return Value(static_cast<double>(cents) / 100.0);
}
// 1800 becomes 18.00, a rate in percent as the columns hold it.
Value Rate(int hundredths)
{
    return Value(static_cast<double>(hundredths) / 100.0);
}
// Quantities carry three decimals: 1500 becomes 1.5, and a whole number of units is a multiple of
// 1000.
Value Quantity(std::int64_t thousandths)
{
    return Value(static_cast<double>(thousandths) / 1000.0);
}
// A rate of 10000 stands for the whole amount. 1999 cents at 1200 (12 percent) come to 239.88 and
// are rounded to 240; an exact half goes away from zero. Rates above 10000 are valid too: the
// substitution base is taken at 14000, that is 140 percent.
std::int64_t PercentOf(std::int64_t cents, int rateHundredths)
{
    return static_cast<std::int64_t>(std::llround(static_cast<double>(cents) * rateHundredths / 10000.0));
}
// The value is computed by the caller before the call, so the random draws behind it are made even
// when it is then dropped. That keeps the later draws the same whether or not the column ends up
// null.
Value OrNull(bool present, Value v)
{
    return present ? std::move(v) : Value();
}

// The result is text, so leading zeros survive and its length equals count. Each digit takes one
// draw, and a count of zero takes none.
std::string Digits(Random& random, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char>('0' + random.Below(10));
    return s;
}

// A company tax id with valid check digits: "12.345.678/0001-95".
std::string Cnpj(Random& random)
{
    // Eight drawn digits and the fixed "0001" make twelve; each round below appends one check
    // digit, for fourteen in all.
    std::string d = Digits(random, 8) + "0001";
    for (int round = 0; round < 2; ++round) {
        // The starting weight follows from the length so that the last digit is weighted 2. Twelve
        // digits start at 5 and run 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2; the second round has
        // thirteen digits, the first check digit among them, and starts at 6.
        int sum = 0, weight = static_cast<int>(d.size()) - 7;
        for (char c : d) {
            sum += (c - '0') * weight;
            weight = weight == 2 ? 9 : weight - 1;
        }
        // For 112223330001 the first sum is 102, remainder 3, digit 8; the second sum is 120,
        // remainder 10, digit 1, hence the ending 81. Remainders 0 and 1 would give 11 and 10,
        // which are not single digits, so both become 0.
        const int check = sum % 11 < 2 ? 0 : 11 - sum % 11;
        d += static_cast<char>('0' + check);
    }
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" +
           d.substr(12, 2);
}

// The 44-digit access key of an electronic invoice, with its modulo-11 check digit.
std::string AccessKey(Random& random, int ufCode, const DateTime& issued, const std::string& cnpj, int serie,
                      std::int64_t number)
{
    const DateParts p = issued.Decode();
    // The id comes in its printed form, with dots, slash and hyphen; the key takes its fourteen
    // digits alone.
    std::string cnpjDigits;
    for (char c : cnpj)
        if (c >= '0' && c <= '9') cnpjDigits += c;
    char head[64];
    // Year and month are those of the issue date, not of the entry: an invoice issued on 27
    // December 2023 and entered in January 2024 carries 2312 here.
    std::snprintf(head, sizeof head, "%02d%02d%02d", ufCode, p.year % 100, p.month);
    char tail[64];
    // The remainder keeps the number within the nine places of %09lld; a tenth digit would make
    // the key longer than 44.
    std::snprintf(tail, sizeof tail, "55%03d%09lld1", serie, static_cast<long long>(number % 1000000000));
    // Six digits of head, fourteen of the id, fifteen of tail and eight drawn ones make 43; the
    // check digit is the 44th. The string operands are joined with a single draw among them, so
    // the order of evaluation cannot change the result.
    std::string key = head + cnpjDigits + tail + Digits(random, 8);
    int sum = 0, weight = 2;
    // Weights run from 2 to 9 and start over, beginning at the right-hand end, so a digit's weight
    // depends on its distance from the end of the key.
    for (auto it = key.rbegin(); it != key.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    // Remainder 3 gives check digit 8. Remainders 0 and 1 give 11 and 10, which do not fit one
    // place and are written as 0.
    const int check = 11 - sum % 11;
    key += static_cast<char>('0' + (check >= 10 ? 0 : check));
    return key;
}

// A small Windows bitmap (24 bits, bottom-up rows): a coloured field with a darker frame and bar, the
// kind of picture a report heading shows as the company logo.
Bytes LogoBitmap(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const int width = 96, height = 48;
    // Bitmap rows must fill a multiple of four bytes. 96 pixels take 288 bytes and need no
    // padding, so the padding loop below does nothing at this width; a width of 97 would take 291
    // bytes and be padded to 292.
    const int rowSize = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rowSize * height);
    // 54 is the 14-byte file header plus the 40-byte information header. With 288 * 48 = 13824
    // bytes of pixels the file is 13878 bytes long.
    const std::uint32_t fileSize = 54 + pixelBytes;
    Bytes b;
    // The fields are pushed byte by byte, low byte first as the format asks, so the picture does
    // not depend on the byte order of the machine that builds it.
    auto u16 = [&b](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b.push_back('B');
    b.push_back('M');
    u32(fileSize);
    u32(0);
    u32(54);
    u32(40);
    u32(width);
    u32(height);
    u16(1);
    u16(24);
    u32(0);
    u32(pixelBytes);
    u32(2835); // 72 dpi
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool frame = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            // The bar covers rows 20 to 27 of 48 and the frame is equally thick on all sides, so
            // the drawing is the same upside down. That is why y needs no flipping for bottom-up
            // rows; an asymmetric drawing would need it.
            const bool bar = y >= 20 && y < 28 && x >= 12 && x < width - 12;
            const int shade = frame || bar ? 2 : 1;
            // A 24-bit bitmap stores each pixel as blue, green, red. Halving the three channels
            // together darkens the colour and keeps its hue.
            b.push_back(static_cast<std::uint8_t>(blue / shade));
            b.push_back(static_cast<std::uint8_t>(green / shade));
            b.push_back(static_cast<std::uint8_t>(red / shade));
        }
        for (int pad = width * 3; pad < rowSize; ++pad)
            b.push_back(0);
    }
    return b;
}

// Each draw in its own statement: the operands of + are not evaluated in a fixed order, and the
// same key must give the same text whatever the compiler.
std::string Phone(Random& random, const City& city)
{
    std::string phone = "(" + std::string(city.AreaCode) + ") 3";
    phone += Digits(random, 3);
    phone += "-";
    phone += Digits(random, 4);
    return phone;
}

// The family name is drawn before the suffix, each in its own statement, for the same reason as in
// Phone.
std::string TradeName(Random& random, const std::string& trade)
{
    std::string name = trade;
    name += " " + random.Pick(FamilyNames());
    name += " " + random.Pick(CompanySuffixes());
    return name;
}

// The characters go in as they are, with no terminator. WriteReferenceData uses it to fill a logo
// column with bytes that are no picture.
Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// ---------------------------------------------------------------------------------------------
// Reference data kept in memory while invoices are drawn

struct Supplier {
    std::int64_t Code;
    std::string Cnpj;
    // Not owned: points at an entry of the list that Cities() returns. It is read for the state
    // code that opens the access key.
    const City* Where;
    // True when the supplier's state is not PR. The four companies are all in PR, so this alone
    // chooses between the in-state and interstate operation codes and ICMS rates.
    bool Interstate;
};

struct Material {
    // Codes run from 1 without gaps, so a material's position in materials_ is its code minus one;
    // WriteItems relies on that to reach given codes.
    std::int64_t Code;
    std::string Unit;
    int PriceCents;
};

struct Product {
    std::int64_t Sequence;
    std::string Unit;
    // The price at which the product is sold, already marked up over the price of the goods it was
    // made from.
    int PriceCents;
};

struct Client {
    std::int64_t Code;
    std::int64_t SupplierCode; // its registration as a supplier, used on its return invoices
    std::string Cnpj;
};

// The numbers are written as the keys of the category table and on each invoice. WriteInvoice
// draws a category as one plus the index of a weight, so renumbering or adding one means changing
// that weight list as well.
enum Category : int {
    Resale = 1,       // compra para comercialização
    Consumption = 2,  // uso e consumo
    FixedAssets = 3,  // ativo imobilizado: asks for the asset of each item
    SalesReturn = 4,  // devolução: flagged as return
    Services = 5,     // serviços: invoices without items
    FarmSupplies = 6, // insumos agrícolas
};

// ICMS, IPI and PIS/COFINS situations with their taxation kind (1 taxed, 2 exempt, 3 other).
struct Situation {
    int Code;
    const char* Description;
    int Kind;
};

// The order and number of entries matter beyond this list: WriteItems draws a position with eight
// weights, one for each entry, and on the first invoice walks the entries by index. A change here
// needs the same change to those weights.
const std::vector<Situation>& IcmsSituations()
{
    static const std::vector<Situation> s = {
        {0, "TRIBUTADA INTEGRALMENTE", 1},
        {10, "TRIBUTADA E COM COBRANÇA DO ICMS POR SUBSTITUIÇÃO TRIBUTÁRIA", 1},
        {20, "COM REDUÇÃO DE BASE DE CÁLCULO", 1},
        {40, "ISENTA", 2},
        {41, "NÃO TRIBUTADA", 2},
        {51, "DIFERIMENTO", 3},
        {60, "ICMS COBRADO ANTERIORMENTE POR SUBSTITUIÇÃO TRIBUTÁRIA", 3},
        {90, "OUTRAS", 3},
    };
    return s;
}

// Tied by position to the four IPI weights in WriteItems. Only kind 1 is given a rate there, so an
// entry's kind decides whether the item pays the tax.
const std::vector<Situation>& IpiSituations()
{
    static const std::vector<Situation> s = {
        {0, "ENTRADA COM RECUPERAÇÃO DE CRÉDITO", 1},
        {2, "ENTRADA ISENTA", 2},
        {3, "ENTRADA NÃO TRIBUTADA", 2},
        {49, "OUTRAS ENTRADAS", 3},
    };
    return s;
}

// Tied by position to the five PIS/COFINS weights in WriteItems. One drawn entry serves both taxes
// of an item, so its two situation columns hold the same code.
const std::vector<Situation>& PisCofinsSituations()
{
    static const std::vector<Situation> s = {
        {50, "OPERAÇÃO COM DIREITO A CRÉDITO - RECEITA TRIBUTADA NO MERCADO INTERNO", 1},
        {70, "OPERAÇÃO DE AQUISIÇÃO SEM DIREITO A CRÉDITO", 3},
        {71, "OPERAÇÃO DE AQUISIÇÃO COM ISENÇÃO", 2},
        {73, "OPERAÇÃO DE AQUISIÇÃO A ALÍQUOTA ZERO", 2},
        {98, "OUTRAS OPERAÇÕES DE ENTRADA", 3},
    };
    return s;
}

// Tax types: 1 to 4 are the item taxes; above 4 the other taxes an invoice records.
enum TaxType : int {
    TaxIcms = 1,
    TaxIpi = 2,
    TaxPis = 3,
    TaxCofins = 4,
    TaxInss = 5,
    TaxFunrural = 6,
    TaxIss = 7,
    TaxIrrf = 8,
    TaxCsll = 9
};

// Messages for the Oracle errors users meet most, in the enterprise's language.
const std::vector<std::pair<const char*, const char*>>& ErrorMessages()
{
    static const std::vector<std::pair<const char*, const char*>> m = {
        {"ORA-00001", "Registro duplicado: já existe um registro com esta chave."},
        {"ORA-00054", "O registro está sendo alterado por outro usuário. Tente novamente em instantes."},
        {"ORA-00060", "Conflito de bloqueio entre sessões (deadlock). Repita a operação."},
        {"ORA-00900", "Comando SQL inválido."},
        {"ORA-00904", "Coluna inexistente no comando SQL."},
        {"ORA-00911", "Caractere inválido no comando SQL."},
        {"ORA-00918", "Coluna definida de forma ambígua no comando SQL."},
        {"ORA-00933", "Comando SQL encerrado de forma incorreta."},
        {"ORA-00936", "Expressão ausente no comando SQL."},
        {"ORA-00942", "Tabela ou visão inexistente, ou sem permissão de acesso."},
        {"ORA-01017", "Usuário ou senha inválidos. Acesso negado."},
        {"ORA-01031", "Privilégios insuficientes para executar a operação."},
        {"ORA-01400", "Campo obrigatório não informado."},
        {"ORA-01403", "Nenhum registro encontrado."},
        {"ORA-01422", "A consulta retornou mais de um registro."},
        {"ORA-01476", "Divisão por zero."},
        {"ORA-01722", "Número inválido."},
        {"ORA-01830", "Data inválida: o formato não corresponde ao esperado."},
        {"ORA-01843", "Mês inválido."},
        {"ORA-01847", "Dia do mês inválido."},
        {"ORA-01979", "Senha do papel do banco de dados inválida ou ausente."},
        {"ORA-02291", "Registro relacionado não encontrado (chave estrangeira)."},
        {"ORA-02292", "O registro não pode ser excluído: existem registros dependentes."},
        {"ORA-03113", "A conexão com o banco de dados foi perdida."},
        {"ORA-03114", "Sem conexão com o banco de dados."},
        {"ORA-06502", "Erro numérico ou de valor."},
        {"ORA-06550", "Erro de compilação no bloco PL/SQL."},
        {"ORA-12154", "Serviço de banco de dados não encontrado."},
        {"ORA-12541", "O servidor de banco de dados não está respondendo."},
        {"ORA-12899", "Valor maior que o tamanho do campo."},
    };
    return m;
}

// ---------------------------------------------------------------------------------------------
// The generator

// The cases the first invoices show, in this order; later invoices draw from them by weight.
enum class Case {
    Standard,         // every ICMS, IPI and PIS/COFINS situation; materials 9, 10 and a long name
    RuralProperty,    // farm supplies for a rural property, Funrural and INSS withheld
    AssetPurchase,    // fixed assets bought interstate: assets, rate differential
    WithoutItems,     // a service invoice: no item lines, only other taxes
    CustomerReturn,   // origin M, returned products, the customer registered as supplier
    ReturnNoSupplier, // a customer return without supplier code
    LocationZero,     // items at stock location 0 and without location
    OtherOrigin,      // origin outside M and D
    ReturnCategory,   // a supplier invoice filed under the return category
    NoCostObject,     // header without cost object, a number range, a supplier without bank
    UnlistedCompany,  // the company no user is linked to
    EnteredWithTime,  // an entry date with a time of day
};

// Position decides which invoice shows a case: entry 0 becomes sequence 1. It has to stay
// Standard, because the special treatment of the first invoice asks for both that case and that
// sequence. With fewer than twelve invoices the last cases are missing.
const std::vector<Case>& ScriptedCases()
{
    static const std::vector<Case> cases = {
        Case::Standard,       Case::RuralProperty,    Case::AssetPurchase,   Case::WithoutItems,
        Case::CustomerReturn, Case::ReturnNoSupplier, Case::LocationZero,    Case::OtherOrigin,
        Case::ReturnCategory, Case::NoCostObject,     Case::UnlistedCompany, Case::EnteredWithTime,
    };
    return cases;
}

// Holds one Table for each database table and, beside them, the reference rows that invoices point
// back to. WriteReferenceData must run before WriteInvoices, which picks from the vectors it
// fills, and Flush must come last. Every random choice comes from random_, so the same key and
// invoice count repeat the same data; one draw added, removed or moved changes everything drawn
// after it.
class Generator {
public:
    // Each Table prepares its INSERT as it is built, so the schema must exist before the generator
    // does. The column lists here fix the order of the values in the Insert calls further down.
    // Only the number of values is checked at run time: two columns swapped on one side alone
    // would go unnoticed.
    Generator(Connection& connection, std::uint64_t key)
        : random_(key),
          empresa_(connection, "ZORVA_FIS.EMPRESA",
                   {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "NOME_FANTASIA", "CNPJ", "CIDADE", "UF", "LOGOTIPO"}),
          funcionario_(connection, "ZORVA_RH.FUNCIONARIO", {"CODIGO_FUNCIONARIO", "NOME", "USERNAME"}),
          funcionarioEmpresa_(connection, "ZORVA_RH.FUNCIONARIO_EMPRESA",
                              {"CODIGO_FUNCIONARIO", "CODIGO_EMPRESA"}),
          config_(connection, "ZORVA.CONFIG_ZORVA",
                  {"UTILIZA_OBJETO_CUSTO_ENTRADA", "DATA_SISTEMA_CUSTO_NE"}),
          fornecedor_(connection, "ZORVA_MAT.FORNECEDOR",
                      {"CODIGO_FORNECEDOR", "RAZAO_SOCIAL", "CGC", "ENDERECO", "NUMERO", "CIDADE", "UF",
                       "FONE", "CODIGO_BANCO", "CODIGO_AGENCIA", "DIGITO_AGENCIA",
                       "CONTA_CORRENTE_FORNECEDOR", "DIGITO_CONTA_CORRENTE"}),
          material_(connection, "ZORVA_MAT.MATERIAL", {"CODIGO_MATERIAL", "NOME", "CODIGO_UNIDADE_MEDIDA"}),
          almoxarifado_(connection, "ZORVA_MAT.ALMOXARIFADO", {"CODIGO_ALMOXARIFADO", "NOME"}),
          categoria_(connection, "ZORVA_MAT.CATEGORIA_NOTA_ENTRADA",
                     {"SEQUENCIAL_CATEGORIA_ENTRADA", "DESCRICAO", "DEVOLUCAO", "INFORMAR_EQUIPAMENTO_ITEM"}),
          situacaoIcms_(connection, "ZORVA_FIS.SITUACAO_TRIBUTARIA",
                        {"CODIGO_SITUACAO_TRIBUTARIA", "DESCRICAO", "CODIGO_TIPO_TRIBUTACAO"}),
          situacaoIpi_(connection, "ZORVA_FIS.SITUACAO_TRIBUTARIA_IPI",
                       {"CODIGO_SITUACAO_IPI", "DESCRICAO", "CODIGO_TIPO_TRIBUTACAO"}),
          situacaoPisCofins_(connection, "ZORVA_FIS.SITUACAO_TRIBUTARIA_PIS_COFINS",
                             {"CODIGO_SITUACAO_PIS_COFINS", "DESCRICAO", "CODIGO_TIPO_TRIBUTACAO"}),
          tipoImposto_(connection, "ZORVA_FIS.TIPO_IMPOSTO", {"CODIGO_TIPO_IMPOSTO", "DESCRICAO"}),
          bem_(connection, "ZORVA_FIS.BEM",
               {"ID_BEM", "CODIGO_BEM", "DESCRICAO", "CODIGO_EMPRESA", "DATA_AQUISICAO"}),
          objetoCusto_(connection, "ZORVA_GER.OBJETO_CUSTO", {"CODIGO_OBJETO_CUSTO", "DESCRICAO"}),
          empenho_(connection, "ZORVA_GER.EMPENHO", {"CODIGO_EMPENHO", "DESCRICAO", "ANO", "VALOR"}),
          propriedade_(
              connection, "ZORVA_VEN.PROPRIEDADE_RURAL",
              {"ID_PROPRIEDADE_RURAL", "NOME", "MUNICIPIO", "UF", "INSCRICAO_ESTADUAL", "AREA_HECTARES"}),
          produto_(connection, "ZORVA_VEN.PRODUTO",
                   {"SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "DESCRICAO", "CODIGO_UNIDADE_MEDIDA"}),
          cliente_(connection, "ZORVA_FIN.CLIENTE",
                   {"CODIGO_CLIENTE", "RAZAO_SOCIAL", "CGC", "ENDERECO", "NUMERO", "CIDADE", "UF", "FONE"}),
          mensagem_(connection, "ZORVA.MENSAGEM_ERRO", {"CODIGO_ERRO", "MENSAGEM"}),
          nota_(connection, "ZORVA_MAT.NOTA_ENTRADA",
                {"SEQUENCIAL_NOTA_ENTRADA",
                 "CODIGO_EMPRESA",
                 "NOTA_ENTRADA",
                 "NUMERO_COMPLEMENTO",
                 "SERIE",
                 "ESPECIE",
                 "DATA_EMISSAO",
                 "DATA_ENTRADA",
                 "CODIGO_FORNECEDOR",
                 "CODIGO_CLIENTE",
                 "SEQUENCIAL_CATEGORIA_ENTRADA",
                 "CODIGO_OBJETO_CUSTO",
                 "CODIGO_EMPENHO",
                 "ORIGEM",
                 "ID_PROPRIEDADE_RURAL",
                 "TOTAL_PRODUTOS",
                 "DESCONTOS",
                 "FRETE",
                 "DESPESAS_ACESSORIAS",
                 "VALOR_TOTAL",
                 "CHAVE_ACESSO",
                 "OBSERVACAO"}),
          item_(connection, "ZORVA_MAT.ITEM_ENTRADA",
                {"SEQUENCIAL_ITEM_ENTRADA",
                 "SEQUENCIAL_NOTA_ENTRADA",
                 "CODIGO_MATERIAL",
                 "CODIGO_ALMOXARIFADO",
                 "QUANTIDADE",
                 "VALOR_UNITARIO",
                 "VALOR_UNITARIO_ITEM",
                 "VALOR_TOTAL",
                 "PERCENTUAL_DESCONTO",
                 "VALOR_DESCONTO",
                 "PERCENTUAL_ACRESCIMO",
                 "VALOR_ACRESCIMO",
                 "VALOR_FRETE",
                 "DESPESAS_ACESSORIAS",
                 "CODIGO_NATUREZA_OPERACAO",
                 "CODIGO_TIPO_IMPOSTO",
                 "CODIGO_SITUACAO_TRIBUTARIA",
                 "SITUACAO_TRIBUTARIA_ICMS",
                 "ICMS",
                 "ALIQUOTA_ICMS_NFE",
                 "REDUCAO_ICMS",
                 "BASE_CALCULO_ICMS",
                 "VALOR_ICMS_NFE",
                 "SITUACAO_TRIBUTARIA_IPI",
                 "IPI",
                 "ALIQUOTA_IPI_NFE",
                 "BASE_CALCULO_IPI",
                 "VALOR_IPI",
                 "ALIQUOTA_ICMS_ST",
                 "ALIQUOTA_REDUCAO_ICMS_ST",
                 "BASE_CALCULO_ICMS_ST",
                 "VALOR_ICMS_ST",
                 "SITUACAO_TRIBUTARIA_PIS",
                 "ALIQUOTA_PIS",
                 "BASE_CALCULO_PIS",
                 "VALOR_PIS_NFE",
                 "SITUACAO_TRIBUTARIA_COFINS",
                 "ALIQUOTA_COFINS",
                 "BASE_CALCULO_COFINS",
                 "VALOR_COFINS_NFE",
                 "DIFERENCIAL_ALIQUOTA",
                 "BASE_DIFERENCIAL_ALIQUOTA",
                 "VALOR_DIFERENCIAL_ALIQUOTA"}),
          tributacao_(connection, "ZORVA_MAT.TRIBUTACAO_ENTRADA",
                      {"SEQUENCIAL_TRIBUTACAO", "SEQUENCIAL_NOTA_ENTRADA", "CODIGO_NATUREZA_OPERACAO",
                       "CODIGO_TIPO_IMPOSTO", "CODIGO_TIPO_TRIBUTACAO", "BASE_CALCULO", "ALIQUOTA",
                       "IMPOSTO_CREDITADO"}),
          notaCusto_(
              connection, "ZORVA_MAT.NOTA_ENTRADA_CUSTO",
              {"SEQUENCIAL_NOTA_ENTRADA", "SEQUENCIA", "CODIGO_EMPENHO", "CODIGO_OBJETO_CUSTO", "VALOR"}),
          objetoCustoItem_(connection, "ZORVA_MAT.OBJETO_CUSTO_ITEM_ENTRADA",
                           {"SEQUENCIAL_OBJETO_CUSTO_ITEM", "SEQUENCIAL_NOTA_ENTRADA",
                            "SEQUENCIAL_ITEM_ENTRADA", "CODIGO_MATERIAL", "CODIGO_ALMOXARIFADO",
                            "CODIGO_OBJETO_CUSTO", "CODIGO_EMPENHO", "ID_BEM", "VALOR"}),
          ordemCompra_(connection, "ZORVA_MAT.ORDEM_COMPRA_ENTREGUE",
                       {"SEQUENCIAL_NOTA_ENTRADA", "NUMERO_ORDEM_COMPRA", "DATA_EMISSAO"}),
          devolucao_(connection, "ZORVA_VEN.DEVOLUCAO_CLIENTE",
                     {"SEQUENCIAL_DEVOLUCAO", "SEQUENCIAL_NOTA_ENTRADA", "CODIGO_CLIENTE", "DATA_DEVOLUCAO",
                      "MOTIVO"}),
          itemDevolucao_(connection, "ZORVA_VEN.ITEM_DEVOLUCAO_PRODUTO",
                         {"SEQUENCIAL_ITEM_DEVOLUCAO", "SEQUENCIAL_DEVOLUCAO", "SEQUENCIAL_NOTA_ENTRADA",
                          "SEQUENCIAL_PRODUTO", "CODIGO_ALMOXARIFADO", "QUANTIDADE", "VALOR_UNITARIO",
                          "VALOR_TOTAL", "ICMS", "IPI", "VALOR_IPI"}),
          titulo_(connection, "ZORVA_FIN.TITULO_PAGAR",
                  {"SEQUENCIAL_TITULO_PAGAR", "SEQUENCIAL_NOTA_ENTRADA", "CODIGO_EMPRESA",
                   "CODIGO_FORNECEDOR", "NUMERO_TITULO", "PARCELA", "DATA_EMISSAO", "DATA_VENCIMENTO",
                   "VALOR"}),
          custoTitulo_(
              connection, "ZORVA_FIN.CUSTO_TITULO_PAGAR",
              {"SEQUENCIAL_TITULO_PAGAR", "SEQUENCIA", "CODIGO_EMPENHO", "CODIGO_OBJETO_CUSTO", "VALOR"})
    {
    }

    // Takes the invoice count only to size the suppliers and materials, so a larger database also
    // has more of both. The count therefore shifts the draws too: two runs with one key and
    // different counts do not share their first invoices.
    void WriteReferenceData(int invoices);
    void WriteInvoices(int invoices);
    // Sends what the tables still gather (a server's batches).
    void Flush();
    SampleCounts Counts();

private:
    // One part of an amount, charged to a commitment and, when there is one, a cost object. An
    // empty CostObject is written as NULL.
    struct CostShare {
        std::optional<std::int64_t> CostObject;
        std::int64_t Commitment;
        std::int64_t Cents;
    };
    struct InvoiceTotals {
        std::int64_t Products = 0, Discounts = 0, Surcharges = 0, Freight = 0, Expenses = 0, Ipi = 0,
                     IcmsSt = 0;
        // Kept apart because they do not enter Total(): WriteOtherTaxes uses them for the ICMS and
        // IPI lines of the tax summary.
        std::int64_t IcmsBase = 0, Icms = 0, IpiBase = 0;
        std::int64_t Total() const
        {
            // IPI and the ICMS charged by substitution come on top of the goods. The ordinary ICMS
            // is not a term here, since it is computed on the value of the goods and not added to
            // it.
            return Products - Discounts + Surcharges + Freight + Expenses + Ipi + IcmsSt;
        }
    };

    Case DrawCase();
    void WriteInvoice(std::int64_t sequence, int index, int count, Case kind);
    InvoiceTotals WriteItems(std::int64_t sequence, Case kind, int category, int company, bool interstate,
                             const DateTime& entry, int cfop, std::int64_t freightCents,
                             std::int64_t expensesCents);
    std::int64_t WriteReturnItems(std::int64_t sequence, std::int64_t returnSequence, bool withLocationZero);
    void WriteOtherTaxes(std::int64_t sequence, int cfop, Case kind, int category,
                         const InvoiceTotals& totals);
    std::vector<CostShare> SplitCost(std::int64_t cents, int parts, bool allowNoCostObject);
    void WriteTitles(std::int64_t sequence, int company, std::int64_t supplier, std::int64_t number,
                     const DateTime& issued, std::int64_t totalCents, const std::vector<CostShare>& costs,
                     int count);
    int Cfop(int category, bool interstate, bool substitution) const;
    std::vector<Table*> Tables();

    Random random_;
    Table empresa_, funcionario_, funcionarioEmpresa_, config_, fornecedor_, material_, almoxarifado_,
        categoria_, situacaoIcms_, situacaoIpi_, situacaoPisCofins_, tipoImposto_, bem_, objetoCusto_,
        empenho_, propriedade_, produto_, cliente_, mensagem_, nota_, item_, tributacao_, notaCusto_,
        objetoCustoItem_, ordemCompra_, devolucao_, itemDevolucao_, titulo_, custoTitulo_;

    std::vector<Supplier> suppliers_; // regular suppliers; clients' registrations are apart
    std::vector<std::string> supplierNames_;
    std::vector<Material> materials_;
    std::vector<Product> products_;
    std::vector<Client> clients_;
    std::vector<std::int64_t> costObjects_, commitments_, properties_;
    // Runs parallel to suppliers_: WriteInvoice uses one position for both, so an entry must be
    // added to each at the same time. The customers' registrations have no entry.
    std::vector<std::int64_t> nextNumber_; // next invoice number per supplier
    // Keys still to be given out. They are members, not locals, so that they go on rising across
    // invoices and no key repeats within a table.
    std::int64_t nextItem_ = 1, nextTax_ = 1, nextCostItem_ = 1, nextAsset_ = 1, nextOrder_ = 4500,
                 nextTitle_ = 1, nextReturn_ = 1, nextReturnItem_ = 1;
    // Must equal the number of location names in WriteReferenceData. Items draw a location from 1
    // to this value; 0 has no row of its own, which is what the items at location 0 are there to
    // show.
    int locations_ = 6;
};

void Generator::WriteReferenceData(int invoices)
{
    // Companies: one with a bitmap logo, one without, one whose logo is not a picture at all, and
    // one that no user is linked to.
    empresa_.Insert({1, "Comércio São João Ltda", "SÃO JOÃO", "76.543.210/0001-07", "CURITIBA", "PR",
                     Value::FromBytes(LogoBitmap(30, 80, 160))});
    empresa_.Insert(
        {2, "Agropecuária Vale Verde S.A.", "VALE VERDE", "81.234.567/0001-30", "CASCAVEL", "PR", Value()});
    empresa_.Insert({3, "Indústria Metalúrgica Paraná Ltda", "METALPAR", "04.321.987/0001-66", "PONTA GROSSA",
                     "PR", Value::FromBytes(TextBytes("LOGOTIPO PENDENTE - ENVIAR ARQUIVO AO SUPORTE"))});
    empresa_.Insert({4, "Distribuidora Litoral Ltda", "LITORAL", "11.222.333/0001-81", "PARANAGUÁ", "PR",
                     Value::FromBytes(LogoBitmap(40, 140, 70))});

    // Employees and their companies; the one without a user name is the only link of company 4.
    struct Employee {
        int Code;
        const char* Name;
        const char* User;
        std::vector<int> Companies;
    };
    const Employee employees[] = {
        {1, "ADMINISTRADOR DO SISTEMA", "ZORVA", {1, 2, 3}},
        {2, "MARIA APARECIDA DA SILVA", "MSILVA", {1, 2}},
        {3, "JOÃO CARLOS DE SOUZA", "JSOUZA", {2, 3}},
        {4, "ANA PAULA FERREIRA", "AFERREIRA", {1}},
        {5, "PEDRO HENRIQUE OLIVEIRA", "POLIVEIRA", {3}},
        {6, "JOSÉ ROBERTO LIMA", nullptr, {4}},
    };
    for (const auto& e : employees) {
        // The user pointer is tested because a null char pointer cannot be turned into a text; the
        // employee without a user gets a NULL column.
        funcionario_.Insert({e.Code, e.Name, e.User ? Value(e.User) : Value()});
        for (int c : e.Companies)
            funcionarioEmpresa_.Insert({e.Code, c});
    }

    // The distribution is read from the invoices' own cost lines since 2020.
    config_.Insert({0, DateTime::Encode(2020, 1, 1)});

    for (const auto& [code, text] : ErrorMessages())
        mensagem_.Insert({code, text});

    const char* locations[] = {
        "ALMOXARIFADO CENTRAL",  "ALMOXARIFADO FILIAL LONDRINA", "DEPÓSITO DE INSUMOS AGRÍCOLAS",
        "OFICINA DE MANUTENÇÃO", "ALMOXARIFADO DE TI",           "DEPÓSITO DE EXPEDIÇÃO"};
    // Codes go from 1 to 6; location 0 is deliberately not among them, as some items refer to it.
    for (int i = 0; i < locations_; ++i)
        almoxarifado_.Insert({i + 1, locations[i]});

    // Categories: one flagged as return, one asking for each item's asset, one with the flag unset.
    categoria_.Insert({Resale, "COMPRA PARA COMERCIALIZAÇÃO", 0, 0});
    categoria_.Insert({Consumption, "COMPRA PARA USO E CONSUMO", 0, 0});
    categoria_.Insert({FixedAssets, "COMPRA DE ATIVO IMOBILIZADO", 0, 1});
    categoria_.Insert({SalesReturn, "DEVOLUÇÃO DE VENDA", 1, 0});
    categoria_.Insert({Services, "SERVIÇOS TOMADOS", 0, Value()});
    categoria_.Insert({FarmSupplies, "INSUMOS AGROPECUÁRIOS", 0, 0});

    for (const auto& s : IcmsSituations())
        situacaoIcms_.Insert({s.Code, s.Description, s.Kind});
    for (const auto& s : IpiSituations())
        situacaoIpi_.Insert({s.Code, s.Description, s.Kind});
    for (const auto& s : PisCofinsSituations())
        situacaoPisCofins_.Insert({s.Code, s.Description, s.Kind});

    const std::pair<int, const char*> taxTypes[] = {
        {TaxIcms, "ICMS"},
        {TaxIpi, "IPI"},
        {TaxPis, "PIS"},
        {TaxCofins, "COFINS"},
        {TaxInss, "INSS Retido"},
        {TaxFunrural, "Funrural"},
        {TaxIss, "ISS Retido na Fonte"},
        {TaxIrrf, "IRRF"},
        {TaxCsll, "Contribuição Social Retida"},
    };
    for (const auto& [code, name] : taxTypes)
        tipoImposto_.Insert({code, name});

    const char* costObjects[] = {"ADMINISTRAÇÃO GERAL",
                                 "PRODUÇÃO",
                                 "MANUTENÇÃO DE FROTA",
                                 "TECNOLOGIA DA INFORMAÇÃO",
                                 "COMERCIAL",
                                 "LOGÍSTICA",
                                 "FAZENDA SANTA RITA - LAVOURA",
                                 "FAZENDA SANTA RITA - PECUÁRIA",
                                 "RECURSOS HUMANOS",
                                 "OBRAS E REFORMAS"};
    // The codes 101 to 110 are kept as well as written, so that a cost share picks only objects
    // that exist.
    for (int i = 0; i < 10; ++i) {
        costObjects_.push_back(101 + i);
        objetoCusto_.Insert({101 + i, costObjects[i]});
    }
    const char* commitments[] = {"MERCADORIAS PARA REVENDA",
                                 "MATERIAL DE CONSUMO",
                                 "MANUTENÇÃO DE VEÍCULOS",
                                 "INVESTIMENTOS EM ATIVO",
                                 "INSUMOS AGRÍCOLAS",
                                 "SERVIÇOS DE TERCEIROS",
                                 "MATERIAL DE ESCRITÓRIO",
                                 "MATERIAL DE LIMPEZA",
                                 "EQUIPAMENTOS DE INFORMÁTICA",
                                 "OBRAS E INSTALAÇÕES",
                                 "COMBUSTÍVEIS E LUBRIFICANTES",
                                 "DESPESAS GERAIS"};
    for (int i = 0; i < 12; ++i) {
        commitments_.push_back(2024001 + i);
        // The amount is in cents: the smallest draw gives 50 * 100000, written as 50000.00, and
        // the largest 999 * 100000, written as 999000.00.
        empenho_.Insert({2024001 + i, commitments[i], 2024, Money((50 + random_.Below(950)) * 100000)});
    }

    const char* farms[][3] = {
        {"FAZENDA SANTA RITA", "TOLEDO", "PR"},      {"SÍTIO BOA ESPERANÇA", "CASCAVEL", "PR"},
        {"FAZENDA TRÊS MARIAS", "GUARAPUAVA", "PR"}, {"ESTÂNCIA SÃO PEDRO", "CASTRO", "PR"},
        {"FAZENDA RIO VERDE", "PALOTINA", "PR"},     {"CHÁCARA DO VALE", "PONTA GROSSA", "PR"}};
    for (int i = 0; i < 6; ++i) {
        properties_.push_back(i + 1);
        // Money serves here only to write two decimals: the areas run from 20.00 to 2019.00
        // hectares.
        propriedade_.Insert({i + 1, farms[i][0], farms[i][1], farms[i][2], "PR-" + Digits(random_, 10),
                             Money((20 + random_.Below(2000)) * 100)});
    }

    // Suppliers: the first four show the bank cases (full data, no agency digit, no account digit,
    // no bank at all); the rest draw them.
    const int supplierCount = std::min(30 + invoices / 40, 3000);
    const char* banks[] = {"001", "104", "237", "341", "033", "748", "756"};
    // The number of suppliers grows with the invoices: 1000 invoices give 30 + 25 = 55, and the
    // cap of 3000 is reached at 118800. At least 30 exist in any case, so the first four, with
    // their fixed bank cases, are present in the smallest database too.
    for (int i = 0; i < supplierCount; ++i) {
        // The first four alternate between the first two cities of the list and spend no draw on
        // it; from the fifth on the city is drawn.
        const City& city = i < 4 ? Cities()[static_cast<size_t>(i % 2)] : random_.Pick(Cities());
        const std::string name = TradeName(random_, random_.Pick(SupplierStems()));
        const std::string cnpj = Cnpj(random_);
        // 0 is full bank data, 1 lacks the agency digit, 2 lacks the account digit and 3 has no
        // bank at all. Supplier i takes case i for the first four, which is why suppliers_[3] can
        // stand for the supplier without a bank later on.
        const int bankCase = i < 4 ? i : static_cast<int>(random_.Weighted({55, 25, 5, 15}));
        const bool hasBank = bankCase != 3;
        // Drawn even for a supplier without a bank; OrNull drops it afterwards.
        const std::string bank = banks[random_.Below(7)];
        // Several draws may share this call because the elements of a braced list are evaluated
        // from left to right. The language gives no such promise for the operands of + or for
        // ordinary function arguments.
        fornecedor_.Insert(
            {i + 1, name, cnpj, random_.Pick(Streets()),
             random_.Percent(5) ? Value("S/N") : Value(std::to_string(random_.Between(10, 4999))), city.Name,
             city.Uf, Phone(random_, city), OrNull(hasBank, bank), OrNull(hasBank, Digits(random_, 4)),
             OrNull(hasBank && bankCase != 1, random_.Percent(10) ? std::string("X") : Digits(random_, 1)),
             OrNull(hasBank, std::to_string(random_.Between(1000, 999999))),
             OrNull(hasBank && bankCase != 2, Digits(random_, 1))});
        // The code is the position plus one. suppliers_ must not grow after this method, since
        // invoices hold pointers into it while they are written.
        suppliers_.push_back({i + 1, cnpj, &city, std::string(city.Uf) != "PR"});
        supplierNames_.push_back(name);
        // The first invoice number of this supplier; each purchase from it then moves the number
        // on.
        nextNumber_.push_back(random_.Between(1000, 90000));
    }

    // Materials: codes from 1, so invoices can hold codes 9 and 10 (ordered as text: "10" before
    // "9"); code 11 carries a name longer than the 100 characters the report prints.
    const int materialCount = std::min(120 + invoices / 20, 20000);
    // 1000 invoices give 120 + 50 = 170 materials, and the cap of 20000 is reached at 397600.
    // There are at least 120, so the codes 9, 10 and 11 that the first invoice asks for are
    // present whatever the count.
    for (int code = 1; code <= materialCount; ++code) {
        const Good& good = random_.Pick(Goods());
        std::string name = good.Name;
        if (code == 11) {
            name = "CONJUNTO COMPLETO DE REPARO PARA BOMBA HIDRÁULICA DE ENGRENAGENS COM VEDAÇÕES, "
                   "ROLAMENTOS, EIXO E BUCHAS DE BRONZE - REF. 4471";
        } else if (const std::string& grade = random_.Pick(Grades()); !grade.empty()) {
            name += " " + grade;
        }
        // The list price is varied between 80 and 130 percent, so 1000 cents may become 800 or
        // 1300. The lower limit of one cent matters for very cheap goods, where the integer
        // division could give zero and make every line total depend on its own minimum.
        const int price = std::max(1, static_cast<int>(good.PriceCents * random_.Between(80, 130) / 100));
        material_.Insert({code, name, good.Unit});
        materials_.push_back({code, good.Unit, price});
    }

    // Products the companies sell, for customer returns.
    for (int i = 1; i <= 25; ++i) {
        // Stepping by seven and wrapping round the list spreads the products over the goods
        // without a draw.
        const Good& good = Goods()[static_cast<size_t>((i * 7) % static_cast<int>(Goods().size()))];
        char code[16];
        // Codes go in steps of three, from PA-0003 to PA-0075, so they differ visibly from the
        // sequence numbers.
        std::snprintf(code, sizeof code, "PA-%04d", i * 3);
        produto_.Insert({i, code, std::string(good.Name) + " - LINHA REVENDA", good.Unit});
        // A markup of 30 percent in whole cents: 999 becomes 1298, the fraction being cut off.
        products_.push_back({i, good.Unit, good.PriceCents * 13 / 10});
    }

    // Customers; each also registered as a supplier so its returns can be filed under one.
    const char* trades[] = {"MERCADO", "SUPERMERCADO", "AGROPECUÁRIA", "MATERIAIS DE CONSTRUÇÃO",
                            "OFICINA MECÂNICA"};
    for (int i = 1; i <= 20; ++i) {
        const City& city = random_.Pick(Cities());
        const std::string name = TradeName(random_, trades[random_.Below(5)]);
        const std::string cnpj = Cnpj(random_);
        // Street, number and phone are drawn into variables because two rows need them: the
        // customer and its registration as a supplier must carry the same data.
        const std::string street = random_.Pick(Streets());
        const std::string number = std::to_string(random_.Between(10, 2999));
        const std::string phone = Phone(random_, city);
        cliente_.Insert({i, name, cnpj, street, number, city.Name, city.Uf, phone});
        // Far above the 3000 at which the regular supplier codes stop, so the two ranges cannot
        // meet.
        const std::int64_t supplierCode = 900000 + i;
        fornecedor_.Insert({supplierCode, name, cnpj, street, number, city.Name, city.Uf, phone, Value(),
                            Value(), Value(), Value(), Value()});
        // Kept in clients_ and not in suppliers_, so that ordinary purchases never draw a customer
        // as their supplier.
        clients_.push_back({i, supplierCode, cnpj});
    }
}

Case Generator::DrawCase()
{
    // Ten of the twelve cases. ReturnNoSupplier and UnlistedCompany are left out and occur once,
    // as scripted invoices.
    static const std::vector<Case> cases = {Case::Standard,       Case::RuralProperty,  Case::AssetPurchase,
                                            Case::WithoutItems,   Case::CustomerReturn, Case::LocationZero,
                                            Case::OtherOrigin,    Case::ReturnCategory, Case::NoCostObject,
                                            Case::EnteredWithTime};
    // One weight for each case above, in the same order; they add up to 100, so 80 means that
    // about four in five drawn invoices are Standard.
    static const std::vector<int> weights = {80, 5, 3, 2, 3, 1, 2, 1, 2, 1};
    return cases[random_.Weighted(weights)];
}

// The first digit tells in-state (1) from interstate (2) and the other three tell the purpose:
// goods for consumption give 1556 in-state and 2556 interstate.
int Generator::Cfop(int category, bool interstate, bool substitution) const
{
    const int state = interstate ? 2000 : 1000;
    // Substitution is tested first and overrides the category, so such an item gets 1403 or 2403
    // whatever it was bought for. An invoice can therefore hold items whose code differs from the
    // one on its header taxes.
    if (substitution) return state + 403;
    switch (category) {
    case Consumption:
        return state + 556;
    case FixedAssets:
        return state + 551;
    case SalesReturn:
        return state + 202;
    case Services:
        return state + 933;
    case FarmSupplies:
        return state + 101;
    default:
        return state + 102;
    }
}

// The shares add up to cents exactly, because the last one takes what the others left. parts must
// be at least 1 for that: with zero the list is empty and the amount is not distributed.
std::vector<Generator::CostShare> Generator::SplitCost(std::int64_t cents, int parts, bool allowNoCostObject)
{
    std::vector<CostShare> shares;
    std::int64_t left = cents;
    for (int i = 0; i < parts; ++i) {
        // With 100000 cents in three parts and draws of 50 and 30, the first two shares are 100000
        // * 50 / 100 / 2 = 25000 and 15000, and the last is 60000. The earlier shares together
        // take at most 60 percent, so the last one cannot go negative. With a single part the
        // division by parts - 1 is not reached.
        const std::int64_t share =
            i == parts - 1 ? left : cents * random_.Between(20, 60) / 100 / (parts - 1);
        left -= share;
        std::optional<std::int64_t> costObject = random_.Pick(costObjects_);
        // The cost object is drawn first and then taken away in about one share of eight; the
        // commitment stays, so no share is without both.
        if (allowNoCostObject && random_.Percent(12)) costObject.reset();
        shares.push_back({costObject, random_.Pick(commitments_), share});
    }
    return shares;
}

void Generator::WriteTitles(std::int64_t sequence, int company, std::int64_t supplier, std::int64_t number,
                            const DateTime& issued, std::int64_t totalCents,
                            const std::vector<CostShare>& costs, int count)
{
    const int terms[] = {28, 30, 45};
    // One term for the whole invoice: with 30 days the titles fall due 30, 60 and 90 days after
    // the issue.
    const int step = terms[random_.Below(3)];
    std::int64_t left = totalCents;
    for (int p = 1; p <= count; ++p) {
        // 10000 cents in three titles give 3333, 3333 and 3334: the last title takes the cents
        // lost by the division, so the titles add up to the invoice.
        const std::int64_t value = p == count ? left : totalCents / count;
        left -= value;
        const std::int64_t title = nextTitle_++;
        titulo_.Insert({title, sequence, company, supplier, std::to_string(number) + "-" + std::to_string(p),
                        p, issued, issued + static_cast<double>(step * p), Money(value)});
        // The title's cost lines follow the invoice's distribution, scaled to the title.
        std::int64_t costLeft = value;
        for (size_t c = 0; c < costs.size(); ++c) {
            // Of an invoice of 10000 cents split 7000 and 3000, a title of 3333 carries 3333 *
            // 7000 / 10000 = 2333 and, as the rest, 1000. The last line takes what is left, so the
            // lines add up to the title. The test for a zero total guards the division.
            const std::int64_t share =
                c + 1 == costs.size() || totalCents == 0 ? costLeft : value * costs[c].Cents / totalCents;
            costLeft -= share;
            custoTitulo_.Insert({title, static_cast<int>(c + 1), costs[c].Commitment,
                                 costs[c].CostObject ? Value(*costs[c].CostObject) : Value(), Money(share)});
        }
    }
}

Generator::InvoiceTotals Generator::WriteItems(std::int64_t sequence, Case kind, int category, int company,
                                               bool interstate, const DateTime& entry, int cfop,
                                               std::int64_t freightCents, std::int64_t expensesCents)
{
    int count = 1 + static_cast<int>(random_.Below(16));
    std::vector<std::int64_t> forced;
    // This condition, repeated further down as walk, marks the first scripted invoice. A later
    // Standard invoice has another sequence and is drawn in the usual way.
    if (kind == Case::Standard && sequence == 1) {
        forced = {9, 10, 11};
        count = 10; // ten lines walk every ICMS, IPI and PIS/COFINS situation
    }
    // The case needs one line at location 0 and one without location; three lines leave at least
    // one with an ordinary location beside them.
    if (kind == Case::LocationZero) count = std::max(count, 3);
    if (kind == Case::AssetPurchase) count = std::min(count, 4);

    struct Line {
        const Material* material;
        std::int64_t quantity, total, discount, surcharge;
    };
    std::vector<Line> lines;
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        // The first lines take the forced codes, found at code minus one; the rest are drawn. The
        // comparison with the size keeps the index in range should there be fewer materials than
        // the code asks for.
        const Material* m =
            i < static_cast<int>(forced.size()) &&
                    forced[static_cast<size_t>(i)] <= static_cast<std::int64_t>(materials_.size())
                ? &materials_[static_cast<size_t>(forced[static_cast<size_t>(i)] - 1)]
                : &random_.Pick(materials_);
        // Pieces, boxes and sacks are not divided, so their quantity is drawn in units and
        // multiplied by 1000; other units are drawn directly in thousandths.
        const bool whole = m->Unit == "UN" || m->Unit == "PC" || m->Unit == "CX" || m->Unit == "SC";
        // Dear goods come by the unit, cheap ones by the box or the hundred.
        const int most = kind == Case::AssetPurchase || m->PriceCents > 50000 ? 3
                         : m->PriceCents > 10000                              ? 20
                                                                              : 120;
        const std::int64_t quantity = whole ? random_.Between(1, most) * 1000
                                            : random_.Between(500, m->PriceCents > 10000 ? 20000 : 250000);
        // The quantity is in thousandths: 1500 at 333 cents is 499.5, rounded to 500. The total is
        // raised to at least one cent on the next line, so that sum is positive and each line has
        // a share of the freight.
        const std::int64_t total = std::llround(static_cast<double>(quantity) * m->PriceCents / 1000.0);
        lines.push_back({m, quantity, std::max<std::int64_t>(total, 1), 0, 0});
        sum += lines.back().total;
    }

    InvoiceTotals t;
    // Freight and expenses are divided by each line's part of sum, which is why all the lines are
    // drawn before the first one is written.
    std::int64_t freightLeft = freightCents, expensesLeft = expensesCents;
    // Only goods for use, for the fixed assets or for the farm are charged to cost objects line by
    // line; goods for resale have just the invoice's own distribution.
    const bool costed = category == Consumption || category == FixedAssets || category == FarmSupplies;
    for (size_t i = 0; i < lines.size(); ++i) {
        Line& l = lines[i];
        const bool last = i + 1 == lines.size();
        // Freight of 1000 over three equal lines gives 333, 333 and 334: the last line takes the
        // remainder, so the items add up to the header's freight. Expenses are divided in the same
        // way.
        const std::int64_t freight =
            last ? freightLeft : freightCents * l.total / std::max<std::int64_t>(sum, 1);
        const std::int64_t expenses =
            last ? expensesLeft : expensesCents * l.total / std::max<std::int64_t>(sum, 1);
        freightLeft -= freight;
        expensesLeft -= expenses;

        int discountRate = 0;
        std::int64_t discountValue = 0;
        // One draw settles the kind of discount: 0 to 11 gives a rate between 2 and 10 percent, 12
        // to 15 an amount of 1 to 8 percent of the line, and the rest no discount. A line
        // therefore never has both.
        if (const int d = random_.Below(100); d < 12)
            discountRate = 200 * static_cast<int>(random_.Between(1, 5));
        else if (d < 16)
            discountValue = l.total * random_.Between(1, 8) / 100;
        int surchargeRate = random_.Percent(3) ? 150 : 0;
        // At most one of the two terms is not zero. A line of 20000 cents at 400 (4 percent) is
        // reduced by 800. The item row keeps the two forms apart, the rate in one column and the
        // fixed amount in the other, while the invoice total needs their sum.
        l.discount = PercentOf(l.total, discountRate) + discountValue;
        l.surcharge = PercentOf(l.total, surchargeRate);

        // Situations: the first invoice walks every one of them; the others draw by weight.
        const bool walk = kind == Case::Standard && sequence == 1;
        // Ten lines against eight ICMS, four IPI and five PIS/COFINS situations: taking the line
        // number modulo each list's size reaches every entry at least once. The weights of the
        // other invoices match the lists entry by entry.
        const auto& icms = IcmsSituations()[walk ? i % IcmsSituations().size()
                                                 : random_.Weighted({50, 8, 8, 10, 5, 4, 8, 7})];
        const auto& ipi =
            IpiSituations()[walk ? i % IpiSituations().size() : random_.Weighted({30, 10, 10, 50})];
        const auto& pis = PisCofinsSituations()[walk ? i % PisCofinsSituations().size()
                                                     : random_.Weighted({55, 15, 10, 10, 10})];
        // The two ICMS situations that concern substitution; items in them leave the invoice's
        // operation code for the substitution one.
        const bool substitution = icms.Code == 10 || icms.Code == 60;
        const int itemCfop = substitution ? Cfop(category, interstate, true) : cfop;

        const std::int64_t operation = l.total - l.discount + freight + expenses;
        // In hundredths of a percent: 18 percent in-state, 12 interstate and 4 for about a tenth
        // of the interstate items. Situations that are not taxed have rate zero, which also makes
        // their ICMS value zero although their base is still written.
        const int icmsRate = icms.Kind != 1 ? 0 : interstate ? (random_.Percent(10) ? 400 : 1200) : 1800;
        // Only situation 20 reduces its base, by 33.33 percent: an operation of 30000 cents loses
        // 9999 and is taxed on 20001.
        const int reduction = icms.Code == 20 ? 3333 : 0;
        const std::int64_t icmsBase =
            icms.Kind == 1 ? operation - PercentOf(operation, reduction) : operation;
        const std::int64_t icmsValue = PercentOf(icmsBase, icmsRate);
        const int ipiRate = ipi.Kind == 1 ? 500 * static_cast<int>(random_.Between(1, 3)) : 0;
        // IPI is taken on the line total before discount, freight and expenses, unlike ICMS, PIS
        // and COFINS, which use the operation value.
        const std::int64_t ipiValue = PercentOf(l.total, ipiRate);
        const int stRate = icms.Code == 10 ? 1800 : 0;
        const int stReduction = icms.Code == 10 && random_.Percent(20) ? 1000 : 0;
        // The base is 140 percent of the operation with its IPI: 10000 and 500 cents give 14700.
        // It is written unreduced; a reduction, if drawn, acts only on the value computed next.
        const std::int64_t stBase = icms.Code == 10 ? PercentOf(operation + ipiValue, 14000) : 0;
        // What substitution adds is the tax on the enlarged base less the ICMS already charged: 18
        // percent of 14700 is 2646, less 1800 leaves 846. With the 10 percent reduction it is 2381
        // less 1800, or 581. The lower limit of zero rules out a negative tax.
        const std::int64_t stValue =
            icms.Code == 10 ? std::max<std::int64_t>(
                                  0, PercentOf(stBase - PercentOf(stBase, stReduction), stRate) - icmsValue)
                            : 0;
        const int pisRate = pis.Kind == 1 ? 165 : 0, cofinsRate = pis.Kind == 1 ? 760 : 0;
        const std::int64_t pisBase = operation;

        // Interstate goods for use or for the fixed assets pay the rate differential; its base is
        // sometimes left empty, and the ICMS base stands in.
        const bool differential =
            interstate && (category == Consumption || category == FixedAssets) && icms.Kind == 1;
        // What is missing to the in-state 18 percent: 600 for goods that came at 12 percent and
        // 1400 for those at 4. Without a differential the rate is zero and so is the value.
        const int differentialRate = differential ? 1800 - icmsRate : 0;
        // 0 writes the real base, 1 writes zero and 2 writes NULL. The value is computed from the
        // ICMS base in all three, so it stays right when the base column does not say what it was
        // taken on.
        const int differentialBaseCase = differential ? static_cast<int>(random_.Weighted({80, 10, 10})) : 0;
        const std::int64_t differentialValue = PercentOf(icmsBase, differentialRate);

        int location = static_cast<int>(random_.Between(1, locations_));
        bool noLocation = false;
        if (kind == Case::LocationZero && i == 0) location = 0;
        if (kind == Case::LocationZero && i == 1) noLocation = true;
        // About three items in a thousand get location 0 in the other cases too. The draw stands
        // before the test of walk, so it is spent on the first invoice as well, where its result
        // is ignored.
        if (kind != Case::LocationZero && random_.Below(1000) < 3 && !walk) location = 0;
        const Value locationValue = noLocation ? Value() : Value(location);

        const std::int64_t itemSequence = nextItem_++;
        const char origin = random_.Percent(4) ? '1' : '0';
        char icmsText[8];
        // The origin digit and two digits of the situation: origin 1 with situation 40 gives
        // "140", and origin 0 with situation 0 gives "000".
        std::snprintf(icmsText, sizeof icmsText, "%c%02d", origin, icms.Code);
        item_.Insert({itemSequence,
                      sequence,
                      l.material->Code,
                      locationValue,
                      Quantity(l.quantity),
                      Money(l.material->PriceCents),
                      Money(l.material->PriceCents),
                      Money(l.total),
                      Rate(discountRate),
                      Money(discountValue),
                      Rate(surchargeRate),
                      Money(0),
                      Money(freight),
                      Money(expenses),
                      itemCfop,
                      TaxIcms,
                      icms.Code,
                      icmsText,
                      Rate(icmsRate),
                      Rate(icmsRate),
                      Rate(reduction),
                      Money(icmsBase),
                      Money(icmsValue),
                      ipi.Code,
                      Rate(ipiRate),
                      Rate(ipiRate),
                      Money(l.total),
                      Money(ipiValue),
                      Rate(stRate),
                      Rate(stReduction),
                      Money(stBase),
                      Money(stValue),
                      pis.Code,
                      Rate(pisRate),
                      Money(pisBase),
                      Money(PercentOf(pisBase, pisRate)),
                      pis.Code,
                      Rate(cofinsRate),
                      Money(pisBase),
                      Money(PercentOf(pisBase, cofinsRate)),
                      differential ? Rate(differentialRate) : (random_.Percent(10) ? Value() : Rate(0)),
                      differentialBaseCase == 0   ? Money(differential ? icmsBase : 0)
                      : differentialBaseCase == 1 ? Money(0)
                                                  : Value(),
                      Money(differentialValue)});

        if (costed) {
            // The cost lines distribute the goods less their discount; freight, expenses and taxes
            // are left to the invoice's own distribution.
            const std::int64_t net = l.total - l.discount;
            // An asset purchase keeps one cost line per item and so one asset per item; other
            // costed items are split in two about three times in ten.
            const int parts = kind == Case::AssetPurchase || random_.Percent(70) ? 1 : 2;
            for (const auto& share : SplitCost(net, parts, true)) {
                Value asset;
                if (category == FixedAssets) {
                    // One asset per cost line; some are registered without a description.
                    const std::int64_t id = nextAsset_++;
                    char code[24];
                    // Asset 1 becomes "010001", so codes have six places from the first on.
                    std::snprintf(code, sizeof code, "%06lld", static_cast<long long>(10000 + id));
                    // In an asset purchase the odd lines go without a description, so two lines
                    // are enough to show both forms; elsewhere about a quarter lack one.
                    const bool described = kind == Case::AssetPurchase ? i % 2 == 0 : !random_.Percent(25);
                    bem_.Insert({id, code, OrNull(described, Value("BEM PATRIMONIAL " + std::string(code))),
                                 company, entry});
                    // The asset's row has been handed over just above, and its key goes on the
                    // cost line. Outside the fixed assets category asset stays NULL.
                    asset = Value(id);
                }
                objetoCustoItem_.Insert({nextCostItem_++, sequence, itemSequence, l.material->Code,
                                         locationValue, share.CostObject ? Value(*share.CostObject) : Value(),
                                         share.Commitment, asset, Money(share.Cents)});
            }
        }

        t.Products += l.total;
        t.Discounts += l.discount;
        t.Surcharges += l.surcharge;
        t.Ipi += ipiValue;
        t.IcmsSt += stValue;
        // Items that are not taxed are kept out of the summed base although their own rows show
        // one; otherwise the average rate worked out in WriteOtherTaxes would come out too low.
        t.IcmsBase += icms.Kind == 1 ? icmsBase : 0;
        t.Icms += icmsValue;
        t.IpiBase += ipi.Kind == 1 ? l.total : 0;
    }
    // The header amounts are set once from the arguments and not summed, as the lines were made to
    // add up to them.
    t.Freight = freightCents;
    t.Expenses = expensesCents;
    return t;
}

// Returned goods go to a table of their own and not to ITEM_ENTRADA. The sum returned becomes the
// products total of the invoice, which is why this must run before the header is written.
std::int64_t Generator::WriteReturnItems(std::int64_t sequence, std::int64_t returnSequence,
                                         bool withLocationZero)
{
    // The extra line goes to location 0, so at least one line with an ordinary location stands
    // beside it.
    const int count = 1 + static_cast<int>(random_.Below(4)) + (withLocationZero ? 1 : 0);
    std::int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const Product& p = random_.Pick(products_);
        const bool whole = p.Unit == "UN" || p.Unit == "PC" || p.Unit == "CX" || p.Unit == "SC";
        const std::int64_t quantity = whole ? random_.Between(1, 20) * 1000 : random_.Between(500, 40000);
        const std::int64_t value =
            std::max<std::int64_t>(1, std::llround(static_cast<double>(quantity) * p.PriceCents / 1000.0));
        const int ipiRate = random_.Percent(30) ? 500 : 0;
        const int location =
            withLocationZero && i == 0 ? 0 : static_cast<int>(random_.Between(1, locations_));
        itemDevolucao_.Insert({nextReturnItem_++, returnSequence, sequence, p.Sequence, location,
                               Quantity(quantity), Money(p.PriceCents), Money(value),
                               Rate(random_.Percent(70) ? 1800 : 0), Rate(ipiRate),
                               Money(PercentOf(value, ipiRate))});
        total += value;
    }
    return total;
}

void Generator::WriteOtherTaxes(std::int64_t sequence, int cfop, Case kind, int category,
                                const InvoiceTotals& totals)
{
    // Only taxation 1 gives an amount: a base of 100000 cents at 1100 gives 11000, while with 2 or
    // 3 the base and rate are recorded and the amount is zero.
    auto tax = [&](int type, int taxation, std::int64_t base, int rate) {
        tributacao_.Insert({nextTax_++, sequence, cfop, type, taxation, Money(base), Rate(rate),
                            Money(taxation == 1 ? PercentOf(base, rate) : 0)});
    };
    // The item taxes are recorded here too; the report leaves types 1 to 4 out.
    if (totals.Products > 0) {
        // The items may have different rates, so the summary shows the average: 15000 cents of tax
        // on a base of 100000 give 1500, or 15 percent. A service invoice has a products total but
        // no ICMS base, and the test keeps it from dividing by zero.
        tax(TaxIcms, 1, totals.IcmsBase,
            totals.IcmsBase > 0 ? static_cast<int>(totals.Icms * 10000 / totals.IcmsBase) : 0);
        tax(TaxIpi, 1, totals.IpiBase, 0);
    }
    const std::int64_t base = totals.Total();
    // The branches exclude one another: an invoice has the service taxes, the rural ones, or at
    // times a single CSLL line.
    if (kind == Case::WithoutItems || category == Services) {
        tax(TaxIss, 1, base, 500);
        tax(TaxInss, 1, base, 1100);
        tax(TaxIrrf, random_.Percent(80) ? 1 : 2, base, 150);
        tax(TaxCsll, 3, base, 100);
    } else if (category == FarmSupplies || kind == Case::RuralProperty) {
        tax(TaxFunrural, 1, base, 150);
        // On an invoice for a rural property INSS is recorded as exempt, with its base but without
        // an amount; other farm supplies record the amount.
        tax(TaxInss, kind == Case::RuralProperty ? 2 : 1, base, 20);
    } else if (random_.Percent(4)) {
        tax(TaxCsll, static_cast<int>(random_.Between(1, 3)), base, 100);
    }
}

// Draws a complete ordinary invoice first and then lets the case override what it needs. The items
// or returned products are written before the header, because the header's totals come from them;
// orders and titles follow. sequence is the key in the database and counts from 1, index counts
// from 0.
void Generator::WriteInvoice(std::int64_t sequence, int index, int count, Case kind)
{
    // Entry dates spread over 2024 in sequence order; issue up to a week earlier.
    const DateTime firstDay = DateTime::Encode(2024, 1, 2);
    // Index 500 of 1000 falls on day 181. The result stays below 363, so entries run from 2
    // January to 29 December 2024 at the latest. The product is taken in 64 bits because an index
    // times 363 could overflow an int.
    const int day = static_cast<int>(static_cast<std::int64_t>(index) * 363 / std::max(count, 1));
    DateTime entry = firstDay + static_cast<double>(day);
    // Zero to six days back, so the first invoices may be issued in December 2023. It is taken
    // before the time of day is added below, which leaves the issue a plain date.
    const DateTime issued = entry - static_cast<double>(random_.Below(7));
    // Minutes as a fraction of a day: the entry falls between 08:00 and 17:59.
    if (kind == Case::EnteredWithTime) entry = entry + (8 * 60 + random_.Below(600)) / 1440.0;

    // The leading zero weight makes the drawn index the company's code, 1 to 4.
    int company = static_cast<int>(random_.Weighted({0, 40, 30, 20, 10}));
    // One plus the index gives the category. SalesReturn and Services have weight zero, as they
    // need an invoice of another shape and are reached only through their cases.
    int category = static_cast<int>(1 + random_.Weighted({45, 35, 5, 0, 0, 15}));
    char origin = random_.Percent(70) ? 'M' : 'D';
    // A pointer into suppliers_, used further down to find the supplier's position; it must not be
    // pointed at a copy.
    const Supplier* supplier = &random_.Pick(suppliers_);
    const Client* client = nullptr;
    std::optional<std::int64_t> property;
    bool headerCostObject = true, complement = false;
    switch (kind) {
    case Case::Standard:
        // The first invoice is fixed in its company, category, origin and supplier, so that it can
        // be looked up the same way in any database.
        if (sequence == 1) {
            company = 1;
            category = Resale;
            origin = 'M';
            supplier = &suppliers_[0];
        }
        break;
    case Case::RuralProperty:
        company = 2;
        category = FarmSupplies;
        property = random_.Pick(properties_);
        break;
    case Case::AssetPurchase:
        category = FixedAssets;
        // Only the scripted asset purchase is tied to company 3; the drawn ones keep the company
        // drawn above.
        if (index < static_cast<int>(ScriptedCases().size())) company = 3;
        // Draws until the supplier comes from another state, since the case has to show the rate
        // differential. It needs at least one such supplier to end.
        while (!supplier->Interstate)
            supplier = &random_.Pick(suppliers_);
        break;
    case Case::WithoutItems:
        category = Services;
        break;
    case Case::CustomerReturn:
    case Case::ReturnNoSupplier:
        category = SalesReturn;
        origin = 'M';
        // A set client is what marks a customer return for the rest of the method: it turns off
        // the supplier's numbering, the cost distribution, the other taxes, the orders and the
        // titles.
        client = &random_.Pick(clients_);
        break;
    case Case::LocationZero:
        category = Consumption;
        break;
    case Case::OtherOrigin:
        origin = 'I';
        break;
    case Case::ReturnCategory:
        category = SalesReturn;
        break;
    case Case::NoCostObject:
        headerCostObject = false;
        complement = true;
        // The fourth supplier, which WriteReferenceData always leaves without bank data.
        supplier = &suppliers_[3];
        break;
    case Case::UnlistedCompany:
        company = 4;
        break;
    case Case::EnteredWithTime:
        break;
    }
    if (kind == Case::Standard && category == FarmSupplies && company == 2 && random_.Percent(50))
        property = random_.Pick(properties_);

    // Returns are treated as in-state whatever the customer's city, so their operation code is
    // 1202.
    const bool interstate = client ? false : supplier->Interstate;
    const int cfop = Cfop(category, interstate, false);
    const size_t supplierIndex = static_cast<size_t>(supplier - suppliers_.data());
    std::int64_t number = client ? random_.Between(1000, 99999) : nextNumber_[supplierIndex];
    // The supplier's numbers rise with gaps of up to 40, as if it also sold to others. At least
    // one is added, so a supplier's next invoice has a higher number.
    if (!client) nextNumber_[supplierIndex] += random_.Between(1, 40);

    InvoiceTotals totals;
    std::int64_t returnSequence = 0;
    if (client) {
        returnSequence = nextReturn_++;
        // The scripted return without supplier code also serves to show a returned product at
        // location 0.
        totals.Products = WriteReturnItems(sequence, returnSequence, kind == Case::ReturnNoSupplier);
        devolucao_.Insert({returnSequence, sequence, client->Code, entry,
                           random_.Pick(std::vector<std::string>{
                               "PRODUTO AVARIADO NO TRANSPORTE", "ERRO NO PEDIDO",
                               "PRODUTO FORA DA ESPECIFICAÇÃO", "DESISTÊNCIA DA COMPRA"})});
    } else if (kind == Case::WithoutItems) {
        // The price of the service, from 500.00 to 25000.00, is put in Products; nothing else is
        // set, so Total() returns just this amount.
        totals.Products = random_.Between(50000, 2500000);
    } else {
        const std::int64_t freight = random_.Percent(20) ? random_.Between(2000, 150000) : 0;
        const std::int64_t expenses = random_.Percent(5) ? random_.Between(1000, 30000) : 0;
        totals = WriteItems(sequence, kind, category, company, interstate, entry, cfop, freight, expenses);
    }
    const std::int64_t totalCents = totals.Total();

    // The invoice's own distribution over commitments and cost objects.
    std::vector<CostShare> costs;
    // The zero weight rules out an empty split: each purchase has one to three shares, which add
    // up to the invoice total. WriteTitles divides the titles by these same shares.
    if (!client) costs = SplitCost(totalCents, static_cast<int>(random_.Weighted({0, 60, 30, 10})), true);
    for (size_t i = 0; i < costs.size(); ++i)
        notaCusto_.Insert({sequence, static_cast<int>(i + 1), costs[i].Commitment,
                           costs[i].CostObject ? Value(*costs[i].CostObject) : Value(),
                           Money(costs[i].Cents)});
    // The header repeats the first share. If that share has no cost object the header has none
    // either, even when a later share has one.
    const bool costOnHeader = headerCostObject && !costs.empty() && costs[0].CostObject;

    const std::string especie = kind == Case::WithoutItems ? "NFS" : random_.Percent(90) ? "NFE" : "NF";
    const int serie = random_.Percent(90) ? 1 : 2;
    Value accessKey;
    // Only the electronic kind has an access key; NFS and NF leave the column NULL.
    if (especie == "NFE")
        accessKey = Value(AccessKey(random_, client ? 41 : supplier->Where->UfCode, issued,
                                    client ? client->Cnpj : supplier->Cnpj, serie, number));
    // Built in place rather than copied out of a conditional, which GCC 12 reads as possibly uninitialised.
    Value supplierCode;
    if (kind != Case::ReturnNoSupplier) supplierCode = Value(client ? client->SupplierCode : supplier->Code);
    nota_.Insert({sequence,
                  company,
                  number,
                  OrNull(complement, Value(number + 2)),
                  std::to_string(serie),
                  especie,
                  issued,
                  entry,
                  supplierCode,
                  client ? Value(client->Code) : Value(),
                  category,
                  costOnHeader ? Value(*costs[0].CostObject) : Value(),
                  costs.empty() || !headerCostObject ? Value() : Value(costs[0].Commitment),
                  std::string(1, origin),
                  property ? Value(*property) : Value(),
                  Money(totals.Products),
                  Money(totals.Discounts),
                  Money(totals.Freight),
                  Money(totals.Expenses),
                  Money(totalCents),
                  accessKey,
                  random_.Percent(10) ? Value("MERCADORIA CONFERIDA NO RECEBIMENTO") : Value()});

    if (!client) WriteOtherTaxes(sequence, cfop, kind, category, totals);

    // Purchase orders the invoice delivered; a delivery may complete an earlier order.
    if (!client && kind != Case::WithoutItems && (sequence == 1 || random_.Percent(60))) {
        // The first invoice has exactly two orders; the others that have orders draw one to three.
        const int orders = sequence == 1 ? 2 : static_cast<int>(random_.Weighted({0, 70, 22, 8}));
        for (int o = 0; o < orders; ++o)
            ordemCompra_.Insert(
                {sequence, nextOrder_ + o, issued - static_cast<double>(random_.Between(5, 40))});
        // Advancing by the orders used and up to two more keeps the numbers unique and leaves
        // gaps, as for orders not yet delivered.
        nextOrder_ += orders + random_.Below(3);
    }

    // Payable titles with their due dates and cost lines; a few purchases are paid on the spot.
    if (!client && totalCents > 0 && (sequence == 1 || random_.Percent(85))) {
        // Three titles on the first invoice and one to four on the others. The count is never
        // zero, which the division in WriteTitles depends on.
        const int titles = sequence == 1 ? 3 : static_cast<int>(random_.Weighted({0, 45, 30, 20, 5}));
        WriteTitles(sequence, company, supplier->Code, number, issued, totalCents, costs, titles);
    }
}

void Generator::WriteInvoices(int invoices)
{
    const auto& scripted = ScriptedCases();
    for (int i = 0; i < invoices; ++i) {
        // The scripted cases come first, in their order, and take no draw; drawing by weight
        // starts with the thirteenth invoice. A count of zero writes none.
        const Case kind =
            i < static_cast<int>(scripted.size()) ? scripted[static_cast<size_t>(i)] : DrawCase();
        WriteInvoice(i + 1, i, invoices, kind);
    }
}

// Flush and Counts both go through this list. A new Table member must be added here too, or its
// last batch would stay unsent and its rows would be missing from the counts.
std::vector<Table*> Generator::Tables()
{
    return {&empresa_,
            &funcionario_,
            &funcionarioEmpresa_,
            &config_,
            &fornecedor_,
            &material_,
            &almoxarifado_,
            &categoria_,
            &situacaoIcms_,
            &situacaoIpi_,
            &situacaoPisCofins_,
            &tipoImposto_,
            &bem_,
            &objetoCusto_,
            &empenho_,
            &propriedade_,
            &produto_,
            &cliente_,
            &mensagem_,
            &nota_,
            &item_,
            &tributacao_,
            &notaCusto_,
            &objetoCustoItem_,
            &ordemCompra_,
            &devolucao_,
            &itemDevolucao_,
            &titulo_,
            &custoTitulo_};
}

void Generator::Flush()
{
    for (Table* t : Tables())
        t->Flush();
}

SampleCounts Generator::Counts()
{
    SampleCounts counts;
    // Keyed by the schema-qualified name, so tables of the same name in two schemas would not be
    // mixed up. Tables without rows are listed with zero.
    for (const Table* t : Tables())
        counts[t->Name()] = t->Rows();
    return counts;
}

} // namespace

void CheckPassword(const std::string& password)
{
    // Tested apart from the format check, so that someone who has set nothing is told where to set
    // it instead of what a password may contain.
    if (password.empty())
        throw Exception(
            "The password of the database role ZORVA_USER is not set: set the environment variable "
            "ZORVA_ROLE_PASSWORD, or role_password in zorva.conf of your configuration folder");
    if (!IsValidRolePassword(password))
        throw Exception("The password of the database role ZORVA_USER must begin with a letter and hold only "
                        "letters and digits, at most 30");
}

// Expects a connection whose schema exists and leaves the transaction to its caller. Flush has to
// come after the invoices: without it a server would keep only the batches that happened to fill
// up, while the counts, taken as rows are handed over, would still show all of them.
SampleCounts WriteSampleRows(Connection& connection, std::uint64_t key, int invoices)
{
    Generator generator(connection, key);
    generator.WriteReferenceData(invoices);
    generator.WriteInvoices(invoices);
    generator.Flush();
    return generator.Counts();
}

std::string RolePasswordSetting()
{
    return Setting("role_password");
}

namespace {

// An SQLite database whose header carries our application id.
bool WrittenByUs(const unsigned char* head, std::size_t size)
{
    // The sixteen bytes compared include the zero that ends the text, which is part of the SQLite
    // signature. The size is tested first because the id is read up to byte 71.
    if (size < 72 || std::memcmp(head, "SQLite format 3", 16) != 0) return false;
    // SQLite keeps the application id at offset 68, high byte first, so it is put together byte by
    // byte and compares equal on machines of either byte order.
    const std::uint32_t id = (std::uint32_t{head[68]} << 24) | (std::uint32_t{head[69]} << 16) |
                             (std::uint32_t{head[70]} << 8) | std::uint32_t{head[71]};
    return id == kApplicationId;
}

} // namespace

const FileRule kSampleDatabaseRule = {"a sample database written by this program", WrittenByUs};

SampleCounts CreateSampleDatabase(const SampleOptions& options)
{
    // The options are checked before anything is created, so a wrong one leaves no partial file
    // and does not touch the database already there.
    if (options.OutFile.empty()) throw Exception("No output file given for the sample database");
    if (options.Invoices < 0 || options.Invoices > kMaxInvoices)
        throw Exception("The invoice count must lie between 0 and " + std::to_string(kMaxInvoices));
    CheckPassword(options.RolePassword);
    // OutFile may also be a server's address. The server path branches off here, after the checks
    // both share and before the embedded engine is registered.
    if (IsPostgresAddress(options.OutFile)) return CreateSampleOnServer(options);

    // Registered before the connection is asked for: CreateDriver is given the engine's name
    // below, and the schema is created on that engine.
    RegisterOracleEngine();
    RegisterSampleRoutines();

    // A partial file of this run's own, filled by the engine and put in place when complete.
    FileCommit file(options.OutFile, kSampleDatabaseRule, options.Force);
    file.CloseForOthers();
    const std::string partial = file.PartialPath();

    SampleCounts counts;
    try {
        auto connection = CreateDriver("ORACLE")->Connect(
            Strings{"SERVER NAME=" + partial, "USER NAME=ZORVA", "OPEN MODE=CREATE"});
        auto* oracle = dynamic_cast<OracleConnection*>(connection.get());
        if (!oracle) throw Exception("The ORACLE driver does not give an embedded engine connection");
        // A fresh file that is renamed only when complete needs no crash safety while it is written.
        oracle->ExecScript("PRAGMA application_id = " + std::to_string(kApplicationId) +
                           "; PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF");
        oracle->StartTransaction();
        // The schema must come first: the generator prepares its INSERTs as soon as it is built,
        // and they name these tables.
        CreateSchema(*connection);
        CreateRole(*connection, "ZORVA_USER", options.RolePassword);
        // With Empty set the database has its schema and role but no rows, not even the reference
        // data, and the counts returned are empty.
        if (!options.Empty) counts = WriteSampleRows(*connection, options.GeneratorKey, options.Invoices);
        oracle->Commit();
        // As users open it: write-ahead logging, so that a report reading never blocks data entry.
        oracle->ExecScript("PRAGMA journal_mode = WAL");
        // Closed before the file is put in place: when its last connection closes, SQLite brings
        // the write-ahead log into the main file, so the file that gets renamed is complete by
        // itself.
        connection->Close();
        // Written without syncs: the commit flushes the file before its name moves, and the folder
        // after, so a crash leaves either the old file or the whole new one.
        file.Commit();
    } catch (...) {
        // The connection was declared inside the try block, so it is already destroyed when this
        // runs and no longer holds the partial file. The error goes on to the caller, who sees the
        // original cause.
        file.Abandon();
        throw;
    }
    return counts;
}

} // namespace zorva::sampledb
