// Runs of a per-row query fetched ahead (PgPrivate.h, PgPrefetch). A report reads its main query
// forward and, for each invoice or item line, runs another query with values read from the main
// query's current row: over a network each run is a round trip. Inside a snapshot of our own the
// rows cannot change under us, so:
//
// - each run of a query inside the snapshot is compared with the last rows handed out by the
//   queries being read forward (the sources): a value of the run equal to a column of such a row is
//   a key; the other values are fixed. Seen twice running with the same source, the same columns (or
//   fewer) and the same fixed values, the query follows that source;
// - when a source reads its next chunk (and once when a follower is learnt), each follower runs
//   once for the distinct keys of the source's rows at hand, in one round trip for all of them:
//
//     SELECT k.ord, r.* FROM unnest($2::numeric[]) WITH ORDINALITY k(key_1, ord)
//       CROSS JOIN LATERAL (SELECT q.*, row_number() OVER () row FROM (<the text, key_1 for $1>) q) r
//     ORDER BY k.ord, r.row
//
//   LATERAL runs the text once per key, with its own ROWNUM and ORDER BY; the row number keeps
//   the order in which that run gave its rows;
// - a run whose text, kinds and values are those of a key fetched ahead takes its rows from there;
//   any other runs on the server as before. A write, the end of the snapshot or anything that may
//   change what a run sees drops everything fetched ahead;
// - a source reads its chunks one ahead of its reader (PgStatement::FetchAhead), so the batches of
//   the chunk to come are sent as soon as its rows are in and the server runs them while the report
//   prints the chunk at hand: they are taken in when the reader enters that chunk, or when anything
//   else wants the connection (Complete), whichever comes first.
//
// A key's values reach the server as the same text of the same type as when bound one at a time,
// so each key's rows are the rows its own run gives. A batch that fails (a key the type refuses)
// is undone alone and its follower runs one at a time from then on.
#include "platform/pg/PgPrivate.h"

#include "platform/core/Strings.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace zorva {

// clang-format off
struct PgPrefetch::Follower {
    std::string text;                      // the text with "$n", as it runs
    std::string kinds;                     // the kinds of its "$k" and the text: what names it
    const PgStatement* source = nullptr;   // the query its keys come from (while in sources_)
    std::uint64_t sourceRun = 0;           // that query's run
    std::vector<std::vector<int>> columns; // per "$k": the source's columns equal to its value in every
                                           // run seen; empty: a fixed value
    std::vector<pg::ParamText> fixed;      // per "$k": its value in the last run seen
    std::vector<Value> values;             // per "$k": the value bound in the last run seen
    std::vector<BindType> binds;           // per "$k": how it was bound
    int seen = 0;                          // runs seen running with this source (2: it follows)
    int misfits = 0;                       // runs in a row since, whose values the source did not give
    bool failed = false;                   // fetching ahead failed: it runs one at a time
    std::vector<std::string> serverTypes;  // per "$k": the type the server reads it as, once asked
    std::string batchText, batchName;      // its batch as prepared on the server, and the name
};

namespace {
// One follower's run for many keys, as sent.
struct Batch {
    PgPrefetch::Follower* follower = nullptr;
    std::string sql;
    std::vector<pg::ParamText> params;
    std::vector<std::vector<pg::ParamText>> keys; // per element of the arrays: the key slots' values
};
} // namespace

// A pipeline of batches sent and not read yet.
struct PgPrefetch::Pending {
    bool sent = false;            // all of it reached libpq
    bool now = false;             // its rows go to current_ (else to ahead_)
    std::vector<Batch> batches;   // what it runs
    std::vector<int> stepBatch;   // per step of it: the batch whose rows it gives, or -1
};

struct PgPrefetch::Rows {
    std::shared_ptr<const std::pair<std::vector<ColumnInfo>, std::vector<Oid>>> columns; // as Describe sets them
    std::vector<std::vector<Value>> rows;
};
// clang-format on

namespace {

// Rows a query's first chunk brings for it to be a source: a query of a few rows has no rows
// worth following.
constexpr size_t kMinSourceRows = 32;
// Rows a source keeps after handing them out: the reader may look a row or two ahead of the row
// its per-row queries take their values from.
constexpr size_t kRecentRows = 3;
// Rows kept at most (each run counting one more) before the older half goes: two chunks' worth of
// per-row runs, a few rows each, fit many times over.
constexpr size_t kMaxRows = 20000;

// The name of what the server reads a parameter as, for the types a key may have.
const char* TypeName(Oid type)
{
    switch (type) {
    case 16:
        return "boolean";
    case 20:
        return "int8";
    case 21:
        return "int2";
    case 23:
        return "int4";
    case 25:
        return "text";
    case 700:
        return "float4";
    case 701:
        return "float8";
    case 1042:
        return "bpchar";
    case 1043:
        return "varchar";
    case 1082:
        return "date";
    case 1114:
        return "timestamp";
    case 1184:
        return "timestamptz";
    case 1700:
        return "numeric";
    default:
        return nullptr;
    }
}

bool IsIntegerType(const std::string& t)
{
    return t == "int2" || t == "int4" || t == "int8";
}

bool IsNumberType(const std::string& t)
{
    return IsIntegerType(t) || t == "numeric" || t == "float4" || t == "float8";
}

// A number as the server reads it without fail: digits, one point (not for integers), a sign and
// an exponent. Anything else may fail the whole batch, so it is left to run alone.
bool PlainNumber(const std::string& s, bool integer)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits = true;
        } else if (s[i] == '.' && !point && !integer) {
            point = true;
        } else {
            break;
        }
    }
    if (!digits) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E') && !integer) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        if (i == from) return false;
    }
    return i == s.size();
}

// Whether a value bound equals a column's value as the source gave it (1 and 1.0 alike).
bool SameValue(const Value& bound, const Value& column)
{
    if (bound.IsNull() || column.IsNull()) return bound.IsNull() && column.IsNull();
    if (bound.IsNumeric() && column.IsNumeric()) {
        if (bound.Kind() == ValueKind::Integer && column.Kind() == ValueKind::Integer)
            return bound.AsInteger() == column.AsInteger();
        return bound.AsFloat() == column.AsFloat();
    }
    if (bound.Kind() != column.Kind()) return false;
    return bound == column;
}

bool SameParam(const pg::ParamText& a, const pg::ParamText& b)
{
    return a.type == b.type && a.null == b.null && a.binary == b.binary && (a.null || a.text == b.text);
}

void AppendParam(std::string& key, const pg::ParamText& p)
{
    key += std::to_string(p.type);
    if (p.null) {
        key += "N;";
    } else {
        key += 'V' + std::to_string(p.text.size()) + ':';
        key += p.text;
        key += ';';
    }
}

// A column's value as the run would have bound it (a number bound as a float is the column read as
// one); nothing when it cannot be bound that way.
std::optional<Value> AsBound(const Value& column, const Value& bound)
{
    if (column.IsNull()) return Value();
    switch (bound.Kind()) {
    case ValueKind::Float:
        if (column.IsNumeric()) return Value(column.AsFloat());
        break;
    case ValueKind::Integer:
        if (column.Kind() == ValueKind::Integer) return column;
        break;
    case ValueKind::Null:
        // The last run bound NULL: other rows bind their column as it is.
        return column;
    default:
        if (column.Kind() == bound.Kind()) return column;
        break;
    }
    return std::nullopt;
}

// An element of an array literal: NULL, or the text quoted.
void AppendElement(std::string& out, const pg::ParamText& p)
{
    if (p.null) {
        out += "NULL";
        return;
    }
    out += '"';
    for (char c : p.text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// Where the quoted text or comment that starts at `i` ends (i itself when none starts there).
size_t SkipQuotedOrComment(const std::string& text, size_t i)
{
    const char c = text[i];
    if (c == '\'') {
        const size_t end = text.find('\'', i + 1);
        return end == std::string::npos ? text.size() : end + 1;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
        const size_t end = text.find('\n', i);
        return end == std::string::npos ? text.size() : end;
    }
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        const size_t end = text.find("*/", i + 2);
        return end == std::string::npos ? text.size() : end + 2;
    }
    return i;
}

// `text` with each "$n" replaced by what `replace` gives for n (1-based); quoted texts, quoted names
// and comments are left alone. Nothing when the text holds a dollar-quoted string.
std::optional<std::string> ReplaceParams(const std::string& text,
                                         const std::function<std::string(int)>& replace)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            const size_t end = text.find(c, i + 1);
            const size_t stop = end == std::string::npos ? text.size() : end + 1;
            out.append(text, i, stop - i);
            i = stop;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t end = text.find('\n', i);
            const size_t stop = end == std::string::npos ? text.size() : end;
            out.append(text, i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            out.append(text, i, stop - i);
            i = stop;
        } else if (c == '$') {
            size_t j = i + 1;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9')
                ++j;
            if (j == i + 1) return std::nullopt; // "$$" or "$tag$": a quoted body
            out += replace(std::stoi(text.substr(i + 1, j - i - 1)));
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

PgPrefetch::~PgPrefetch() = default;

void PgPrefetch::SourceOpened(PgStatement& source)
{
    if (!impl_.snapshot || source.rows_.size() < kMinSourceRows) return;
    source.source_ = true;
    source.recent_.clear();
    sources_.push_back(&source);
}

void PgPrefetch::SourceClosed(PgStatement& source)
{
    if (aheadFor_ == &source) aheadFor_ = nullptr; // its chunk to come will never be entered
    source.source_ = false;
    source.recent_.clear();
    std::erase(sources_, &source);
    for (auto& [key, f] : followers_)
        if (f->source == &source) {
            f->source = nullptr;
            f->seen = 0;
        }
}

void PgPrefetch::Forget()
{
    // What is still on its way is read and dropped: it may no longer be what a run would see.
    aheadFor_ = nullptr;
    try {
        Complete();
    } catch (...) {
        // The connection broke or the batch failed: the next statement sent meets it.
    }
    ahead_.clear();
    aheadRows_ = 0;
    stable_.clear();
    followers_.clear();
    currentRows_ = 0;
    current_.clear();
    older_.clear();
    remembered_.clear();
    rememberedRows_ = 0;
}

bool PgPrefetch::RunOf(const PgStatement& s, RunValues& run) const
{
    const size_t n = s.slots_.size();
    for (size_t k = 0; k < n; ++k) {
        // SYSDATE is the time of each run: no run is the same as another.
        if (s.slots_[k] == static_cast<int>(oracle::HiddenParam::Sysdate)) return false;
        const PgStatement::Param p = s.SlotValue(k);
        run.values.push_back(pg::ToParam(p.value, p.type));
        if (run.values.back().binary) return false;
        run.raw.push_back(p.value);
        run.binds.push_back(p.type);
        run.kinds += std::to_string(run.values.back().type) + ",";
    }
    run.kinds += '\n' + s.text_;
    run.key = s.text_ + '\n';
    for (const pg::ParamText& p : run.values)
        AppendParam(run.key, p);
    return true;
}

bool PgPrefetch::Stable(const std::string& text)
{
    const auto known = stable_.find(text);
    if (known != stable_.end()) return known->second;
    impl_.FreeConnection();
    // Rows that lock, or functions that give another value at each call or write (nextval, random,
    // a routine of the user's declared VOLATILE), make a run unlike any other: such a text runs
    // each time. The names called are looked up among the server's functions, overloads and
    // schemas alike.
    std::vector<std::string> names;
    bool locks = false;
    size_t i = 0;
    std::string last;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '-' || c == '/') {
            const size_t stop = SkipQuotedOrComment(text, i);
            if (stop != i) {
                i = stop;
                last.clear();
                continue;
            }
        }
        if (c == '"') {
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos) break;
            last = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            size_t j = i;
            while (j < text.size() &&
                   ((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z') ||
                    (text[j] >= '0' && text[j] <= '9') || text[j] == '_' || text[j] == '$'))
                ++j;
            last = text.substr(i, j - i);
            for (char& ch : last)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if ((last == "update" || last == "share") && names.size() < 100000) {
                // FOR UPDATE, FOR SHARE, FOR NO KEY UPDATE, FOR KEY SHARE
                size_t back = i;
                while (back > 0 &&
                       (text[back - 1] == ' ' || text[back - 1] == '\n' || text[back - 1] == '\t'))
                    --back;
                std::string before;
                while (back > 0 && ((text[back - 1] >= 'a' && text[back - 1] <= 'z') ||
                                    (text[back - 1] >= 'A' && text[back - 1] <= 'Z')))
                    before.insert(before.begin(), text[--back]);
                for (char& ch : before)
                    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                if (before == "for" || before == "key") locks = true;
            }
            i = j;
        } else {
            if (c == '(' && !last.empty()) names.push_back(last);
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') last.clear();
            ++i;
        }
    }
    bool stable = !locks;
    if (stable && !names.empty()) {
        std::string array = "{";
        for (size_t k = 0; k < names.size(); ++k) {
            if (k > 0) array += ',';
            pg::ParamText p;
            p.text = names[k];
            AppendElement(array, p);
        }
        array += '}';
        const char* values[] = {array.c_str()};
        pg::CountRoundTrip();
        PGresult* result =
            PQexecParams(impl_.conn,
                         "SELECT count(*) FROM pg_catalog.pg_proc WHERE proname = ANY($1::text[]) "
                         "AND provolatile = 'v'",
                         1, nullptr, values, nullptr, nullptr, 0);
        stable = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
                 std::string(PQgetvalue(result, 0, 0)) == "0";
        PQclear(result);
    }
    stable_[text] = stable;
    return stable;
}

void PgPrefetch::Remember(PgStatement& s)
{
    if (!impl_.snapshot) return;
    RunValues run;
    if (!RunOf(s, run) || !Stable(s.text_)) return;
    auto rows = std::make_shared<Rows>();
    rows->columns = std::make_shared<const std::pair<std::vector<ColumnInfo>, std::vector<Oid>>>(
        s.columns_, s.columnTypes_);
    rows->rows.assign(s.rows_.begin(), s.rows_.end());
    // Kept apart from the chunks' runs, which go as the reader moves on: such a query (a setting
    // read for each invoice) is asked again all through the report.
    if (rememberedRows_ + rows->rows.size() + 1 > kMaxRows) {
        remembered_.clear();
        rememberedRows_ = 0;
    }
    rememberedRows_ += rows->rows.size() + 1;
    remembered_[run.key] = std::move(rows);
}

void PgPrefetch::Keep(const std::string& key, std::shared_ptr<const Rows> rows)
{
    // Memory stays bounded: past a number of runs the older ones go.
    if (currentRows_ >= kMaxRows) {
        older_ = std::move(current_);
        current_.clear();
        currentRows_ = 0;
    }
    currentRows_ += rows->rows.size() + 1;
    current_[key] = std::move(rows);
}

bool PgPrefetch::Serve(PgStatement& s)
{
    if (!impl_.snapshot) return false;
    const size_t n = s.slots_.size();
    RunValues run;
    if (!RunOf(s, run)) return false;
    const std::vector<pg::ParamText>& values = run.values;
    const std::vector<Value>& raw = run.raw;
    const std::vector<BindType>& binds = run.binds;
    const std::string& kinds = run.kinds;
    const std::string& runKey = run.key;

    // Learn where the values come from.
    std::shared_ptr<Follower>& slot = followers_[kinds];
    if (!slot) {
        slot = std::make_shared<Follower>();
        slot->text = s.text_;
        slot->kinds = kinds;
    }
    Follower& f = *slot;
    if (!f.failed && n > 0) {
        bool followed = false;
        // The same source, its columns narrowed to those still equal, the fixed values unchanged.
        const bool sourceOpen = f.source &&
                                std::find(sources_.begin(), sources_.end(), f.source) != sources_.end() &&
                                f.source->run_ == f.sourceRun;
        if (f.seen > 0 && sourceOpen) {
            for (auto row = f.source->recent_.rbegin(); !followed && row != f.source->recent_.rend(); ++row) {
                std::vector<std::vector<int>> columns(n);
                bool ok = true, anyKey = false;
                for (size_t k = 0; ok && k < n; ++k) {
                    for (int c : f.columns[k])
                        if (SameValue(raw[k], (*row)[static_cast<size_t>(c)])) columns[k].push_back(c);
                    // A key no column gives any more may be a value that stays.
                    if (columns[k].empty() && !SameParam(values[k], f.fixed[k])) ok = false;
                    anyKey = anyKey || !columns[k].empty();
                }
                if (ok && anyKey) {
                    f.columns = std::move(columns);
                    followed = true;
                }
            }
        }
        if (!followed && f.seen >= 2 && ++f.misfits < 2) {
            // One run with values of its own (a total, a key the reader chose) leaves what was learnt.
        } else if (followed) {
            f.misfits = 0;
            f.fixed = values;
            f.values = raw;
            f.binds = binds;
            if (++f.seen == 2 && Describe(f)) Run(const_cast<PgStatement&>(*f.source), {&f});
        } else {
            // A new guess: the source row with most values among its columns.
            f.seen = 0;
            f.misfits = 0;
            f.source = nullptr;
            size_t best = 0;
            for (PgStatement* source : sources_) {
                if (source == &s) continue;
                for (auto row = source->recent_.rbegin(); row != source->recent_.rend(); ++row) {
                    std::vector<std::vector<int>> columns(n);
                    size_t keys = 0;
                    for (size_t k = 0; k < n; ++k) {
                        for (size_t c = 0; c < row->size(); ++c)
                            if (SameValue(raw[k], (*row)[c])) columns[k].push_back(static_cast<int>(c));
                        keys += columns[k].empty() ? 0 : 1;
                    }
                    if (keys > best) {
                        best = keys;
                        f.source = source;
                        f.sourceRun = source->run_;
                        f.columns = std::move(columns);
                        f.seen = 1;
                    }
                }
            }
            f.fixed = values;
            f.values = raw;
            f.binds = binds;
        }
    }

    // Answer from the rows fetched ahead.
    const Rows* found = nullptr;
    for (const auto* kept : {&current_, &older_, &remembered_}) {
        const auto it = kept->find(runKey);
        if (it != kept->end()) {
            found = it->second.get();
            break;
        }
    }
    if (!found) return false;
    const Rows& rows = *found;
    s.columns_ = rows.columns->first;
    s.columnTypes_ = rows.columns->second;
    s.rows_.assign(rows.rows.begin(), rows.rows.end());
    return true;
}

bool PgPrefetch::Describe(Follower& f)
{
    // The types the server reads the values as (a text bound without a type takes the type of what
    // it is compared with), asked once: the text prepared alone and described, in one round trip,
    // inside a savepoint (a failure leaves the snapshot's transaction as it was).
    if (!f.serverTypes.empty()) return true;
    PGconn* conn = impl_.conn;
    impl_.FreeConnection();
    const auto known = impl_.prepared.find(f.kinds);
    const std::string name =
        known != impl_.prepared.end() ? known->second : "zorva_" + std::to_string(++impl_.nextStatement);
    std::vector<Oid> types;
    for (const pg::ParamText& p : f.fixed)
        types.push_back(p.type);
    pg::CountRoundTrip();
    bool sent = PQenterPipelineMode(conn);
    sent = sent &&
           PQsendQueryParams(conn, "SAVEPOINT zorva_statement", 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (known == impl_.prepared.end())
        sent = sent && PQsendPrepare(conn, name.c_str(), f.text.c_str(), static_cast<int>(types.size()),
                                     types.empty() ? nullptr : types.data());
    sent = sent && PQsendDescribePrepared(conn, name.c_str());
    sent = sent && PQsendQueryParams(conn, "RELEASE SAVEPOINT zorva_statement", 0, nullptr, nullptr, nullptr,
                                     nullptr, 0);
    sent = sent && PQpipelineSync(conn);
    const int steps = known == impl_.prepared.end() ? 4 : 3;
    const int n = static_cast<int>(f.columns.size());
    bool failed = !sent, savepointSet = false, prepared = false;
    std::vector<std::string> described;
    for (int step = 0; sent && step < steps; ++step) {
        while (PGresult* result = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_COMMAND_OK) {
                failed = true;
            } else if (step == 0) {
                savepointSet = true;
            } else if (step == 1 && steps == 4) {
                prepared = true;
            } else if (step == steps - 2 && PQnparams(result) == n) {
                for (int k = 0; k < n; ++k) {
                    const char* t = TypeName(PQparamtype(result, k));
                    described.push_back(t ? t : "");
                }
            }
            PQclear(result);
        }
    }
    pg::EndPipeline(conn, sent);
    if (prepared) impl_.prepared.emplace(f.kinds, name);
    if (failed) {
        if (!sent) throw pg::ConnectionError(conn, false);
        if (savepointSet && PQtransactionStatus(conn) != PQTRANS_IDLE)
            impl_.Command("ROLLBACK TO SAVEPOINT zorva_statement; RELEASE SAVEPOINT zorva_statement");
    }
    if (failed || described.size() != f.columns.size()) {
        f.failed = true;
        return false;
    }
    f.serverTypes = std::move(described);
    return true;
}

void PgPrefetch::ChunkRead(PgStatement& source, size_t from)
{
    std::vector<Follower*> followers;
    for (auto& [key, f] : followers_)
        if (f->source == &source && f->sourceRun == source.run_ && f->seen >= 2 && !f->failed)
            followers.push_back(f.get());
    if (followers.empty()) return;
    Complete();
    ahead_.clear();
    aheadRows_ = 0;
    aheadFor_ = &source;
    // Sent now, taken in when the reader enters the chunk (ChunkEntered).
    Send(source, followers, from, false);
}

void PgPrefetch::ChunkEntered(PgStatement& source)
{
    if (aheadFor_ != &source) return;
    Complete();
    aheadFor_ = nullptr;
    // The rows of the chunk before may still be asked for (the reader is a row or two behind).
    older_ = std::move(current_);
    current_ = std::move(ahead_);
    currentRows_ = aheadRows_;
    ahead_.clear();
    aheadRows_ = 0;
}

void PgPrefetch::Pump()
{
    // Whatever has arrived moves from the socket into libpq's buffer, so the server never waits for
    // us to read before it goes on with the next batch.
    if (pending_ && impl_.conn) PQconsumeInput(impl_.conn);
}

void PgPrefetch::Run(PgStatement& source, const std::vector<Follower*>& followers)
{
    Complete();
    Send(source, followers, 0, true);
    Complete();
}

void PgPrefetch::Send(PgStatement& source, const std::vector<Follower*>& followers, size_t from, bool now)
{
    PGconn* conn = impl_.conn;
    std::vector<Batch> batches;
    for (Follower* f : followers) {
        const size_t n = f->columns.size();
        if (f->serverTypes.size() != n) continue;
        if (!Stable(f->text)) {
            f->failed = true;
            continue;
        }
        // The keys of the rows at hand, each once, in the order the rows come.
        Batch b;
        b.follower = f;
        std::vector<size_t> keySlots;
        for (size_t k = 0; k < n; ++k)
            if (!f->columns[k].empty()) keySlots.push_back(k);
        bool typed = true;
        for (size_t k : keySlots)
            typed = typed && !f->serverTypes[k].empty();
        if (!typed) {
            f->failed = true;
            continue;
        }
        std::set<std::string> seen;
        auto addRow = [&](const std::vector<Value>& row) {
            std::vector<pg::ParamText> key;
            std::string name;
            for (size_t k : keySlots) {
                const std::optional<Value> v =
                    AsBound(row.at(static_cast<size_t>(f->columns[k].front())), f->values[k]);
                if (!v) return;
                pg::ParamText p = pg::ToParam(*v, f->binds[k]);
                if (p.binary || p.type != f->fixed[k].type) return;
                if (!p.null && IsNumberType(f->serverTypes[k]) &&
                    !PlainNumber(p.text, IsIntegerType(f->serverTypes[k])))
                    return;
                AppendParam(name, p);
                key.push_back(std::move(p));
            }
            if (seen.insert(name).second) b.keys.push_back(std::move(key));
        };
        // A follower just learnt runs for the rows its reader has had lately too.
        if (now)
            for (const auto& row : source.recent_)
                addRow(row);
        for (size_t r = from; r < source.rows_.size(); ++r)
            addRow(source.rows_[r]);
        if (b.keys.empty()) continue;

        // The text with its keys from the arrays and its fixed values as parameters of their own.
        std::vector<int> number(n, 0);
        int next = 0;
        for (size_t k = 0; k < n; ++k)
            if (f->columns[k].empty()) {
                number[k] = ++next;
                b.params.push_back(f->fixed[k]);
            }
        const std::optional<std::string> body = ReplaceParams(f->text, [&](int p) {
            const size_t k = static_cast<size_t>(p - 1);
            if (k >= n) return "$" + std::to_string(p);
            return f->columns[k].empty() ? "$" + std::to_string(number[k])
                                         : "zorva_keys.zorva_key_" + std::to_string(p);
        });
        if (!body) {
            f->failed = true;
            continue;
        }
        std::string arrays, names;
        for (size_t i = 0; i < keySlots.size(); ++i) {
            const size_t k = keySlots[i];
            pg::ParamText array;
            array.text = "{";
            for (size_t e = 0; e < b.keys.size(); ++e) {
                if (e > 0) array.text += ',';
                AppendElement(array.text, b.keys[e][i]);
            }
            array.text += '}';
            b.params.push_back(array);
            if (i > 0) {
                arrays += ", ";
                names += ", ";
            }
            arrays += "$" + std::to_string(++next) + "::" + f->serverTypes[k] + "[]";
            names += "zorva_key_" + std::to_string(k + 1);
        }
        b.sql = "SELECT zorva_keys.zorva_ord, zorva_run.* FROM unnest(" + arrays +
                ") WITH ORDINALITY AS zorva_keys(" + names +
                ", zorva_ord) CROSS JOIN LATERAL (SELECT zorva_one.*, row_number() OVER () AS zorva_row FROM "
                "(\n" +
                *body + "\n) zorva_one) zorva_run ORDER BY zorva_keys.zorva_ord, zorva_run.zorva_row";
        batches.push_back(std::move(b));
    }
    if (batches.empty()) return;

    // One round trip for every follower: inside a savepoint, so a batch that fails is undone alone.
    impl_.FreeConnection();
    const std::vector<std::string> closes = impl_.TakePendingCursors();
    auto command = [&](const std::string& sql) {
        return PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    };
    pg::CountRoundTrip();
    bool sent = PQenterPipelineMode(conn);
    sent = sent && command("SAVEPOINT zorva_statement");
    // Each follower's batch text is prepared once (the text only changes with its keys' places) and
    // planned once: a plan made for one chunk's keys serves every chunk, instead of a plan made anew
    // for each (several milliseconds a batch). The setting lives inside the savepoint only.
    sent = sent && command("SET LOCAL plan_cache_mode = force_generic_plan");
    for (const std::string& c : closes)
        sent = sent && command("CLOSE " + c);
    // Steps: the savepoint, the setting, the closes, per batch its preparation when new and its run,
    // the savepoint undone (the setting with it) and released; then the sync.
    std::vector<int> stepBatch(2 + closes.size(), -1); // the batch whose rows a step gives
    for (size_t index = 0; index < batches.size(); ++index) {
        Batch& b = batches[index];
        Follower& f = *b.follower;
        if (f.batchText != b.sql) {
            f.batchText.clear();
            const std::string name = "zorva_" + std::to_string(++impl_.nextStatement);
            std::vector<Oid> types;
            for (const pg::ParamText& p : b.params)
                types.push_back(p.type);
            sent = sent && PQsendPrepare(conn, name.c_str(), b.sql.c_str(), static_cast<int>(types.size()),
                                         types.empty() ? nullptr : types.data());
            stepBatch.push_back(-1);
            f.batchName = name;
        }
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const pg::ParamText& p : b.params) {
            values.push_back(p.null ? nullptr : p.text.c_str());
            lengths.push_back(static_cast<int>(p.text.size()));
            formats.push_back(0);
        }
        sent = sent && PQsendQueryPrepared(conn, f.batchName.c_str(), static_cast<int>(values.size()),
                                           values.data(), lengths.data(), formats.data(), 0);
        stepBatch.push_back(static_cast<int>(index));
    }
    stepBatch.push_back(-1);
    stepBatch.push_back(-1);
    sent = sent && command("ROLLBACK TO SAVEPOINT zorva_statement");
    sent = sent && command("RELEASE SAVEPOINT zorva_statement");
    sent = sent && PQpipelineSync(conn);

    pending_ = std::make_shared<Pending>(Pending{sent, now, std::move(batches), std::move(stepBatch)});
    if (!sent) Complete(); // the connection broke: told now
}

void PgPrefetch::Complete()
{
    if (!pending_) return;
    const std::shared_ptr<const Pending> pending = std::move(pending_);
    pending_ = nullptr;
    PGconn* conn = impl_.conn;
    if (!conn) return; // closed: nothing to read
    const bool sent = pending->sent;
    const std::vector<Batch>& batches = pending->batches;
    const std::vector<int>& stepBatch = pending->stepBatch;
    const size_t steps = stepBatch.size();
    bool failed = !sent, savepointSet = false;
    std::map<std::string, std::shared_ptr<const Rows>> fetched;
    for (size_t step = 0; sent && step < steps; ++step) {
        const Batch* b = stepBatch[step] >= 0 ? &batches[static_cast<size_t>(stepBatch[step])] : nullptr;
        while (PGresult* result = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_COMMAND_OK && step == 0) savepointSet = true;
            if (status == PGRES_TUPLES_OK && b) {
                const int fields = PQnfields(result);
                auto columns = std::make_shared<std::pair<std::vector<ColumnInfo>, std::vector<Oid>>>();
                for (int c = 1; c + 1 < fields; ++c) {
                    const Oid type = PQftype(result, c);
                    columns->first.push_back({PQfname(result, c), pg::FieldTypeOf(type, PQfmod(result, c))});
                    columns->second.push_back(type);
                }
                std::vector<Rows> perKey(b->keys.size());
                for (Rows& r : perKey)
                    r.columns = columns;
                for (int r = 0; r < PQntuples(result); ++r) {
                    const size_t ord = static_cast<size_t>(std::atoll(PQgetvalue(result, r, 0)));
                    if (ord < 1 || ord > perKey.size()) continue;
                    std::vector<Value> row(columns->second.size());
                    for (int c = 1; c + 1 < fields; ++c)
                        if (!PQgetisnull(result, r, c))
                            row[static_cast<size_t>(c - 1)] =
                                pg::FromText(PQgetvalue(result, r, c), PQgetlength(result, r, c),
                                             columns->second[static_cast<size_t>(c - 1)]);
                    perKey[ord - 1].rows.push_back(std::move(row));
                }
                for (size_t e = 0; e < b->keys.size(); ++e) {
                    std::string key = b->follower->text + '\n';
                    size_t i = 0;
                    for (size_t k = 0; k < b->follower->columns.size(); ++k)
                        AppendParam(key, b->follower->columns[k].empty() ? b->follower->fixed[k]
                                                                         : b->keys[e][i++]);
                    fetched[key] = std::make_shared<const Rows>(std::move(perKey[e]));
                }
            } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
                       status != PGRES_PIPELINE_ABORTED && !failed) {
                failed = true;
                if (b) b->follower->failed = true; // its own keys failed it: it runs one at a time
            }
            PQclear(result);
        }
    }
    pg::EndPipeline(conn, sent);
    if (failed) {
        if (!sent) throw pg::ConnectionError(conn, false);
        if (savepointSet && PQtransactionStatus(conn) != PQTRANS_IDLE)
            impl_.Command("ROLLBACK TO SAVEPOINT zorva_statement; RELEASE SAVEPOINT zorva_statement");
        return;
    }
    for (auto& [key, rows] : fetched) {
        if (pending->now) {
            Keep(key, std::move(rows));
        } else if (aheadFor_) {
            aheadRows_ += rows->rows.size() + 1;
            ahead_[key] = std::move(rows);
        }
    }
    for (const Batch& b : batches)
        b.follower->batchText = b.sql;
}

} // namespace zorva
