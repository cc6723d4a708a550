// The PostgreSQL dialect (OracleDialect.h). Names: a database of ours keeps Oracle's names in
// capitals ("ZORVA_MAT"."NOTA_ENTRADA"."RAZAO_SOCIAL"), so every name is written quoted, exactly
// as the translator folded it, and the server reports columns in capitals as Oracle does.
// Parameters are $N. Oracle's meaning where PostgreSQL's built-ins differ comes from the schema
// zorva_ora (PostgresSupportSchema below: SQL functions and operators, created with the database,
// no superuser and no extension): a number or date as Oracle prints it in text (`||`, TO_CHAR),
// text to number failing as Oracle does, SUBSTR from 0 and from the end, a date plus days, a
// division that never truncates, MOD by zero. Where a built-in is exact it is written directly,
// with NULLIF(..., '') where Oracle gives NULL for an empty text (SUBSTR too, when its position and
// length are whole-number literals). Stored routines are functions named by their dotted name inside
// their schema: ZORVA.PKG_ZORVA.GET_EMPRESA is "ZORVA"."PKG_ZORVA.GET_EMPRESA".
#include "platform/sqlite/OracleDialect.h"
#include "platform/sqlite/SqliteDriver.h"

#include <map>
#include <optional>
#include <string>

namespace zorva::oracle {

namespace {

std::string Quoted(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out += '"';
}

// "SCHEMA.REST" as "SCHEMA"."REST"; a name without a dot alone.
std::string SchemaQualified(std::string_view dotted)
{
    const size_t dot = dotted.find('.');
    if (dot == std::string_view::npos) return Quoted(dotted);
    return Quoted(dotted.substr(0, dot)) + "." + Quoted(dotted.substr(dot + 1));
}

std::string Join(const std::vector<std::string>& args, const std::string& separator, size_t from = 0)
{
    std::string s;
    for (size_t i = from; i < args.size(); ++i) {
        if (i > from) s += separator;
        s += args[i];
    }
    return s;
}

const std::string kSchema(kPostgresSupportSchema);

// A value as Oracle turns it into text (zorva_ora.text: numbers without trailing zeros, ".5").
std::string AsText(const std::string& arg)
{
    return kSchema + ".text(" + arg + ")";
}

std::string Ours(std::string_view function, const std::vector<std::string>& args)
{
    return kSchema + "." + std::string(function) + "(" + Join(args, ", ") + ")";
}

// Left to right with one of our operators: ((a op b) op c).
std::string OperatorChain(const char* op, const std::vector<std::string>& args)
{
    std::string s = args.empty() ? std::string() : args[0];
    for (size_t i = 1; i < args.size(); ++i)
        s = "(" + s + " OPERATOR(" + kSchema + "." + op + ") " + args[i] + ")";
    return s;
}

// A built-in over text whose empty result Oracle gives as NULL; the first argument converted as
// Oracle converts it to text.
std::string TextBuiltin(const char* builtin, std::vector<std::string> args, bool emptyIsNull = true)
{
    if (!args.empty()) args[0] = AsText(args[0]);
    const std::string call = std::string(builtin) + "(" + Join(args, ", ") + ")";
    return emptyIsNull ? "NULLIF(" + call + ", '')" : call;
}

// A whole-number literal as the translator prints one (its digits), small enough for PostgreSQL's
// integer positions; nothing for anything else (a bind, a sign, a decimal point, an expression).
std::optional<long> WholeLiteral(const std::string& arg)
{
    if (arg.empty() || arg.size() > 9 || arg.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    long v = 0;
    for (char c : arg)
        v = v * 10 + (c - '0');
    return v;
}

// SUBSTR with a literal position >= 0 and a literal length >= 1 (or none) as the built-in, which the
// server runs inline: ours (zorva_ora.substr) is a SQL function it cannot inline, several
// microseconds a call. Oracle's meaning as ours has it: position 0 counts as 1, an empty result is
// NULL, the value converted to text as Oracle does. Anything else: nothing (ours is called).
std::optional<std::string> LiteralSubstr(const std::vector<std::string>& args)
{
    const std::optional<long> position = args.size() >= 2 ? WholeLiteral(args[1]) : std::nullopt;
    if (!position || args.size() > 3) return std::nullopt;
    std::vector<std::string> builtin{args[0], std::to_string(*position == 0 ? 1 : *position)};
    if (args.size() == 3) {
        const std::optional<long> length = WholeLiteral(args[2]);
        if (!length || *length < 1) return std::nullopt;
        builtin.push_back(std::to_string(*length));
    }
    return TextBuiltin("substr", builtin);
}

class Postgres final : public Dialect {
public:
    std::string Ident(std::string_view name) const override { return Quoted(name); }
    std::string Table(std::string_view physical) const override { return SchemaQualified(physical); }
    // An index lives in its table's schema: its own name alone.
    std::string IndexName(std::string_view physicalIndex) const override
    {
        const size_t dot = physicalIndex.find('.');
        return Quoted(dot == std::string_view::npos ? physicalIndex : physicalIndex.substr(dot + 1));
    }
    std::string Placeholder(int number) const override { return "$" + std::to_string(number); }

    std::string Call(std::string_view function, const std::vector<std::string>& args) const override
    {
        const std::string f(function);
        if (f == "ORA_CONCAT") {
            std::vector<std::string> parts;
            for (const std::string& a : args)
                parts.push_back(AsText(a));
            return "NULLIF(CONCAT(" + Join(parts, ", ") + "), '')";
        }
        if (f == "ORA_ADD") return OperatorChain("+", args);
        if (f == "ORA_SUB") return OperatorChain("-", args);
        if (f == "ORA_MUL") return OperatorChain("*", args);
        if (f == "ORA_DIV") return OperatorChain("/", args);
        if (f == "ORA_NUM") return Ours("num", args);
        if (f == "ORA_TEXT") return AsText(args.at(0));
        if (f == "ORA_SYSDATE") return "LOCALTIMESTAMP(0)";
        if (f == "ORA_USER") return "upper(session_user)";
        // SQLite's MAX and MIN of several arguments.
        if (f == "MAX") return "GREATEST(" + Join(args, ", ") + ")";
        if (f == "MIN") return "LEAST(" + Join(args, ", ") + ")";
        if (f == "ORA_TRIM") return TextBuiltin("btrim", args);
        if (f == "ORA_LTRIM") return TextBuiltin("ltrim", args);
        if (f == "ORA_RTRIM") return TextBuiltin("rtrim", args);
        if (f == "ORA_UPPER") return TextBuiltin("upper", args, false);
        if (f == "ORA_LOWER") return TextBuiltin("lower", args, false);
        if (f == "ORA_INITCAP") return TextBuiltin("initcap", args, false);
        if (f == "ORA_LENGTH") return TextBuiltin("length", args, false);
        if (f == "ORA_INSTR" && args.size() == 2)
            return "strpos(" + AsText(args[0]) + ", " + AsText(args[1]) + ")";
        if (f == "ORA_INSTR") {
            std::vector<std::string> a = args;
            a.at(0) = AsText(a[0]);
            a.at(1) = AsText(a[1]);
            return Ours("instr", a);
        }
        if (f == "ORA_REPLACE") {
            // Oracle: a NULL search or replacement counts as empty.
            std::string s =
                "NULLIF(replace(" + AsText(args.at(0)) + ", COALESCE(" + AsText(args.at(1)) + ", ''), ";
            s += args.size() > 2 ? "COALESCE(" + AsText(args[2]) + ", '')" : std::string("''");
            return s + "), '')";
        }
        if (f == "ORA_LPAD" || f == "ORA_RPAD") {
            std::vector<std::string> a = args;
            a.at(1) = "CAST(" + a[1] + " AS integer)";
            if (a.size() > 2) a[2] = AsText(a[2]);
            return TextBuiltin(f == "ORA_LPAD" ? "lpad" : "rpad", a);
        }
        if (f == "ORA_SUBSTR")
            if (std::optional<std::string> builtin = LiteralSubstr(args)) return *builtin;
        if (f == "ORA_CEIL") return "ceil(" + args.at(0) + ")";
        if (f == "ORA_FLOOR") return "floor(" + args.at(0) + ")";
        if (f == "ORA_SIGN") return "sign(" + args.at(0) + ")";
        if (f == "ORA_CHR") return "chr(CAST(" + args.at(0) + " AS integer))";
        if (f.rfind("ORA_", 0) == 0) {
            // substr, to_char, to_date, trunc, round, mod, add_months, last_day, instr: ours.
            std::string name;
            for (char c : f.substr(4))
                name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            return Ours(name, args);
        }
        return f + "(" + Join(args, ", ") + ")";
    }

    std::string Routine(std::string_view dottedName, const std::string& args) const override
    {
        return SchemaQualified(dottedName) + "(" + args + ")";
    }
    // A LATERAL subquery whose arguments repeat from row to row (a routine of the invoice, called on
    // each of its item lines) is memoized by the server's planner (a Memoize node): the call runs once
    // per distinct arguments instead of once per row. OFFSET 0 keeps the planner from pulling the
    // subquery up into the block, which would put the call back on every row.
    std::string SharedCallItem(const std::string& call, const std::string& column,
                               const std::string& name) const override
    {
        return "LATERAL (SELECT " + call + " AS " + column + " OFFSET 0) AS " + name;
    }
    std::string SameOrBothNull(const std::string& a, const std::string& b) const override
    {
        return a + " IS NOT DISTINCT FROM " + b;
    }
    std::string ConditionGroup(const std::string& conditions) const override
    {
        return "(" + conditions + ")";
    }
    // A comma binds looser than JOIN, so an ON condition could name only its own join's tables: the
    // tables before a LEFT JOIN are joined with CROSS JOIN instead. Without outer joins the commas
    // stay, leaving the planner free to order many tables.
    std::string CommaJoin(bool outerJoinsFollow) const override
    {
        return outerJoinsFollow ? " CROSS JOIN " : ", ";
    }

    // PostgreSQL may group by hashing, which gives the groups in no particular order.
    std::string GroupOrder(const std::vector<std::string>& keys) const override
    {
        return " ORDER BY " + Join(keys, " NULLS FIRST, ") + " NULLS FIRST";
    }

    // PostgreSQL's DISTINCT hashes or sorts the rows.
    std::string FirstOccurrenceOrder(const std::string& numberColumn) const override
    {
        return " ORDER BY min(" + numberColumn + ")";
    }
    // A table's rows in the order they were written, while nothing updated them.
    std::string StorageOrder(const std::string& table) const override { return table + ".ctid"; }
    // A window function in ORDER BY numbers the rows as they come to the sort, and is not a column.
    std::string ArrivalOrder() const override { return "row_number() OVER ()"; }

    std::string ColumnType(std::string_view type, const std::string& args) const override
    {
        // clang-format off
        static const std::map<std::string, std::string, std::less<>> types = {
            {"NUMBER",   "NUMERIC"},  {"DECIMAL",  "NUMERIC"}, {"NUMERIC", "NUMERIC"},
            {"INTEGER",  "NUMERIC(38)"}, {"INT",   "NUMERIC(38)"}, {"SMALLINT", "NUMERIC(38)"},
            {"FLOAT",    "NUMERIC"},  {"REAL",     "NUMERIC"},
            {"BINARY_DOUBLE", "DOUBLE PRECISION"}, {"BINARY_FLOAT", "REAL"}, {"DOUBLE PRECISION", "DOUBLE PRECISION"},
            {"VARCHAR2", "VARCHAR"},  {"NVARCHAR2", "VARCHAR"}, {"VARCHAR", "VARCHAR"},
            {"CHAR",     "CHAR"},     {"NCHAR",    "CHAR"},
            {"CLOB",     "TEXT"},     {"NCLOB",    "TEXT"},    {"TEXT",    "TEXT"},
            {"BLOB",     "BYTEA"},    {"DATE",     "TIMESTAMP(0)"},
        };
        // clang-format on
        const auto it = types.find(type);
        if (it == types.end()) return std::string(type) + args;
        // Types whose arguments PostgreSQL reads otherwise (FLOAT's binary precision) or takes none.
        const bool keepsArgs = it->second == "NUMERIC" || it->second == "VARCHAR" || it->second == "CHAR";
        return it->second + (keepsArgs ? args : std::string());
    }
    std::string SysdateDefault() const override { return "LOCALTIMESTAMP(0)"; }
    // TIMESTAMP(0) already holds whole seconds, compared as dates.
    std::string DateColumnCheck(const std::string&, const std::string&) const override { return {}; }
};

} // namespace

const Dialect& PostgresDialect()
{
    static const Postgres dialect;
    return dialect;
}

const std::string& PostgresSupportSchema()
{
    static const std::string script = R"SQL(
CREATE SCHEMA IF NOT EXISTS zorva_ora;

-- A value as Oracle writes it in text: numbers without trailing zeros and without the zero before
-- the point ('.5', '-.5'), dates as the embedded engine keeps them, an empty text as NULL.
CREATE OR REPLACE FUNCTION zorva_ora.text(v text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(v, '') $$;
CREATE OR REPLACE FUNCTION zorva_ora.text(v numeric) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT CASE WHEN v <> 0 AND v > -1 AND v < 1
                      THEN CASE WHEN v < 0 THEN '-' ELSE '' END || substr(trim_scale(abs(v))::text, 2)
                      ELSE trim_scale(v)::text END $$; -- no pattern: the report's main query calls it per column
CREATE OR REPLACE FUNCTION zorva_ora.text(v timestamp) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT to_char(v, 'YYYY-MM-DD HH24:MI:SS') $$;

-- Text to number: "ORA-01722: invalid number" (SQLSTATE 22P02) when it is no number.
CREATE OR REPLACE FUNCTION zorva_ora.num(v numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION zorva_ora.num(v text) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT CAST(NULLIF(v, '') AS numeric) $$;

-- + - * / as Oracle computes them: a division never truncates; a date plus or minus a number of
-- days is a date; a date minus a date is the days between them.
CREATE OR REPLACE FUNCTION zorva_ora.add(a numeric, b numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a + b $$;
CREATE OR REPLACE FUNCTION zorva_ora.add(a timestamp, b numeric) RETURNS timestamp
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT CAST(a + make_interval(secs => round(b * 86400)) AS timestamp(0)) $$;
CREATE OR REPLACE FUNCTION zorva_ora.add(a numeric, b timestamp) RETURNS timestamp
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT zorva_ora.add(b, a) $$;
CREATE OR REPLACE FUNCTION zorva_ora.sub(a numeric, b numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION zorva_ora.sub(a timestamp, b numeric) RETURNS timestamp
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT zorva_ora.add(a, -b) $$;
CREATE OR REPLACE FUNCTION zorva_ora.sub(a timestamp, b timestamp) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT CAST(extract(epoch FROM a - b) AS numeric) / 86400 $$;
CREATE OR REPLACE FUNCTION zorva_ora.mul(a numeric, b numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a * b $$;
CREATE OR REPLACE FUNCTION zorva_ora.div(a numeric, b numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a / b $$;
DO $$
DECLARE
    op record;
BEGIN
    FOR op IN SELECT * FROM (VALUES
        ('+', 'numeric', 'numeric', 'add'), ('+', 'timestamp', 'numeric', 'add'),
        ('+', 'numeric', 'timestamp', 'add'), ('-', 'numeric', 'numeric', 'sub'),
        ('-', 'timestamp', 'numeric', 'sub'), ('-', 'timestamp', 'timestamp', 'sub'),
        ('*', 'numeric', 'numeric', 'mul'), ('/', 'numeric', 'numeric', 'div')) AS o(sym, l, r, fn)
    LOOP
        BEGIN
            EXECUTE format('CREATE OPERATOR zorva_ora.%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = zorva_ora.%s)',
                           op.sym, op.l, op.r, op.fn);
        EXCEPTION WHEN duplicate_function THEN
            NULL; -- created before
        END;
    END LOOP;
END
$$;

-- SUBSTR: position 0 counts as 1, a negative one counts from the end; an empty result is NULL.
CREATE OR REPLACE FUNCTION zorva_ora.substr(s text, p numeric, n numeric DEFAULT NULL) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
        WHEN s IS NULL OR p IS NULL THEN NULL
        WHEN n IS NOT NULL AND trunc(n) < 1 THEN NULL
        ELSE NULLIF(substr(s,
                           CASE WHEN trunc(p) > 0 THEN CAST(trunc(p) AS integer)
                                WHEN trunc(p) = 0 THEN 1
                                ELSE length(s) + CAST(trunc(p) AS integer) + 1 END,
                           CASE WHEN n IS NULL THEN length(s) + 1 ELSE CAST(trunc(n) AS integer) END), '')
    END
    WHERE trunc(p) >= 0 OR length(s) + trunc(p) >= 0
$$;
CREATE OR REPLACE FUNCTION zorva_ora.substr(s numeric, p numeric, n numeric DEFAULT NULL) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT zorva_ora.substr(zorva_ora.text(s), p, n) $$;

CREATE OR REPLACE FUNCTION zorva_ora.to_char(v numeric) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT zorva_ora.text(v) $$;
CREATE OR REPLACE FUNCTION zorva_ora.to_char(v text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(v, '') $$;
CREATE OR REPLACE FUNCTION zorva_ora.to_char(v timestamp) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT to_char(v, 'DD/MM/YYYY') $$;
CREATE OR REPLACE FUNCTION zorva_ora.to_char(v numeric, f text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(to_char(v, f), '') $$;
CREATE OR REPLACE FUNCTION zorva_ora.to_char(v timestamp, f text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(to_char(v, f), '') $$;

CREATE OR REPLACE FUNCTION zorva_ora.to_date(v text, f text DEFAULT 'DD/MM/YYYY') RETURNS timestamp
    LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT CAST(to_timestamp(NULLIF(v, ''), f) AS timestamp(0)) $$;

CREATE OR REPLACE FUNCTION zorva_ora.trunc(v numeric, d numeric DEFAULT 0) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT trunc(v, CAST(d AS integer)) $$;
CREATE OR REPLACE FUNCTION zorva_ora.trunc(v timestamp, f text DEFAULT 'DD') RETURNS timestamp
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CAST(date_trunc(CASE upper(f) WHEN 'MM' THEN 'month' WHEN 'MONTH' THEN 'month'
                                          WHEN 'YYYY' THEN 'year' WHEN 'YEAR' THEN 'year'
                                          ELSE 'day' END, v) AS timestamp(0)) $$;
CREATE OR REPLACE FUNCTION zorva_ora.round(v numeric, d numeric DEFAULT 0) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT round(v, CAST(d AS integer)) $$;
CREATE OR REPLACE FUNCTION zorva_ora.mod(a numeric, b numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT CASE WHEN b = 0 THEN a ELSE mod(a, b) END $$;
CREATE OR REPLACE FUNCTION zorva_ora.add_months(d timestamp, n numeric) RETURNS timestamp
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT CAST(d + make_interval(months => CAST(trunc(n) AS integer)) AS timestamp(0)) $$;
CREATE OR REPLACE FUNCTION zorva_ora.last_day(d timestamp) RETURNS timestamp
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$ SELECT CAST(date_trunc('month', d) + interval '1 month' - interval '1 day' + (d - date_trunc('day', d)) AS timestamp(0)) $$;

-- INSTR from position p (a negative one counts from the end and searches backwards), the o-th
-- occurrence; 0 when there is none.
CREATE OR REPLACE FUNCTION zorva_ora.instr(s text, sub text, p numeric, o numeric DEFAULT 1) RETURNS numeric
    LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    left_to_find bigint;
    i bigint;
    n integer;
BEGIN
    IF p IS NULL OR o IS NULL THEN
        RETURN NULL;
    END IF;
    left_to_find := trunc(o);
    IF left_to_find < 1 THEN
        RAISE EXCEPTION 'argument is out of range' USING ERRCODE = '22003';
    END IF;
    IF s IS NULL OR sub IS NULL THEN
        RETURN NULL;
    END IF;
    IF trunc(p) = 0 THEN
        RETURN 0;
    END IF;
    n := length(sub);
    i := CASE WHEN p > 0 THEN trunc(p) ELSE length(s) + trunc(p) + 1 END;
    WHILE i >= 1 AND (p < 0 OR i + n - 1 <= length(s)) LOOP
        IF i + n - 1 <= length(s) AND substr(s, CAST(i AS integer), n) = sub THEN
            left_to_find := left_to_find - 1;
            IF left_to_find = 0 THEN
                RETURN i;
            END IF;
        END IF;
        i := i + CASE WHEN p > 0 THEN 1 ELSE -1 END;
    END LOOP;
    RETURN 0;
END
$$;

-- One row for SELECT ... FROM DUAL.
CREATE OR REPLACE VIEW zorva_ora.dual AS SELECT CAST('X' AS varchar(1)) AS "DUMMY";
GRANT USAGE ON SCHEMA zorva_ora TO PUBLIC;
GRANT SELECT ON zorva_ora.dual TO PUBLIC;

-- What tells a database of this system from any other: one row holding the application id that
-- marks the embedded engine's files too.
CREATE TABLE IF NOT EXISTS zorva_ora.system (application_id bigint NOT NULL);
INSERT INTO zorva_ora.system (application_id)
    SELECT @APPLICATION_ID@ WHERE NOT EXISTS (SELECT FROM zorva_ora.system);
GRANT SELECT ON zorva_ora.system TO PUBLIC;

-- Roles enabled with a password (SET ROLE name IDENTIFIED BY password). A role's password is kept as
-- the embedded engine keeps it, salted and iterated (PBKDF2-HMAC-SHA256), and one step further as a
-- SCRAM server keeps it: stored_key = SHA-256(HMAC(salted password, 'Client Key')), so that neither
-- the table nor anything sent to the server lets anyone enable the role without the password. The
-- client asks for a challenge (the salt, the iterations and a fresh random nonce), derives the key
-- from the password itself and answers with client key XOR HMAC(stored_key, nonce): the password
-- never reaches the server, its log or an error, and an answer is good for one challenge only. Only
-- the owner reads the tables; the two functions run with the owner's rights.
CREATE TABLE IF NOT EXISTS zorva_ora.role_keys (
    role       text PRIMARY KEY,
    salt       bytea NOT NULL,
    iterations integer NOT NULL,
    stored_key bytea NOT NULL);
REVOKE ALL ON zorva_ora.role_keys FROM PUBLIC;
CREATE TABLE IF NOT EXISTS zorva_ora.role_challenges (
    pid   integer PRIMARY KEY,
    role  text NOT NULL,
    nonce bytea NOT NULL);
REVOKE ALL ON zorva_ora.role_challenges FROM PUBLIC;

CREATE OR REPLACE FUNCTION zorva_ora.hmac_sha256(k bytea, message bytea) RETURNS bytea
    LANGUAGE plpgsql IMMUTABLE PARALLEL SAFE AS $$
DECLARE
    inner_pad bytea;
    outer_pad bytea;
BEGIN
    IF length(k) > 64 THEN
        k := sha256(k);
    END IF;
    k := k || decode(repeat('00', 64 - length(k)), 'hex');
    inner_pad := k;
    outer_pad := k;
    FOR i IN 0..63 LOOP
        inner_pad := set_byte(inner_pad, i, get_byte(k, i) # 54);
        outer_pad := set_byte(outer_pad, i, get_byte(k, i) # 92);
    END LOOP;
    RETURN sha256(outer_pad || sha256(inner_pad || message));
END $$;

-- The role's salt and iterations and a nonce for this session, or no row when the role has no
-- password here.
CREATE OR REPLACE FUNCTION zorva_ora.role_challenge(role_name text)
    RETURNS TABLE (salt bytea, iterations integer, nonce bytea)
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    keys record;
    fresh bytea;
BEGIN
    SELECT k.salt, k.iterations INTO keys FROM zorva_ora.role_keys k WHERE k.role = role_name;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    fresh := decode(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), 'hex');
    INSERT INTO zorva_ora.role_challenges AS c (pid, role, nonce) VALUES (pg_backend_pid(), role_name, fresh)
        ON CONFLICT (pid) DO UPDATE SET role = EXCLUDED.role, nonce = EXCLUDED.nonce;
    RETURN QUERY SELECT keys.salt, keys.iterations, fresh;
END $$;

-- Whether `proof` answers this session's challenge for the role; the challenge is used up either way.
CREATE OR REPLACE FUNCTION zorva_ora.role_verify(role_name text, proof bytea) RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    challenge bytea;
    stored bytea;
    signature bytea;
    client_key bytea;
BEGIN
    DELETE FROM zorva_ora.role_challenges c WHERE c.pid = pg_backend_pid() AND c.role = role_name
        RETURNING c.nonce INTO challenge;
    SELECT k.stored_key INTO stored FROM zorva_ora.role_keys k WHERE k.role = role_name;
    IF challenge IS NULL OR stored IS NULL OR proof IS NULL OR length(proof) <> 32 THEN
        RETURN false;
    END IF;
    signature := zorva_ora.hmac_sha256(stored, challenge);
    client_key := proof;
    FOR i IN 0..31 LOOP
        client_key := set_byte(client_key, i, get_byte(proof, i) # get_byte(signature, i));
    END LOOP;
    RETURN sha256(client_key) = stored;
END $$;
)SQL";
    static const std::string withId = [] {
        std::string s = script;
        const std::string mark = "@APPLICATION_ID@";
        s.replace(s.find(mark), mark.size(), std::to_string(kSystemApplicationId));
        return s;
    }();
    return withId;
}

} // namespace zorva::oracle
