/*
 * Turns one Oracle text into a Program: it is tokenized and parsed, and a Translator then walks
 * the statement and appends the engine steps. A step's SQL is printed between Begin and End, since
 * placeholders are numbered against the text that Begin makes current. Bind names gather in one
 * list shared by the whole program, while each step's text keeps its own slots pointing into that
 * list. Conditions of the "0 means all" form are marked during printing and resolved in End, once
 * the final positions are known.
 */
#include "platform/sqlite/OracleTranslatorPrivate.h"

#include "platform/sqlite/OracleErrors.h"
#include "platform/sqlite/OracleParser.h"

#include <algorithm>

namespace zorva::oracle {

// Joins the parts as given, with no quoting or change of case: ZORVA_MAT and NOTA_ENTRADA give
// ZORVA_MAT.NOTA_ENTRADA.
std::string PhysicalTableName(std::string_view schema, std::string_view table)
{
    std::string s(schema);
    s += '.';
    s += table;
    return s;
}

namespace translator {
namespace {

// `column = DECODE(:X, 0, column, :X)` (either side of `=`) is printed as written, between
// marks that End() takes out again, recording where it stands and its two other forms. Marks
// are control characters that no text of ours holds; a source text holding one gets no marks.
bool SameColumn(const Expr& a, const Expr& b)
{
    // Columns carrying an outer join mark never match, and neither do different qualifications of
    // one column: T.A and A differ in their number of parts.
    if (a.kind != EK::Column || b.kind != EK::Column || a.mark || b.mark || a.parts.size() != b.parts.size())
        return false;
    for (size_t i = 0; i < a.parts.size(); ++i)
        if (a.parts[i].text != b.parts[i].text || a.parts[i].quoted != b.parts[i].quoted) return false;
    return true;
}

// The bind X when `e` is `column = DECODE(:X, 0, column, :X)`.
const Expr* ZeroMeansAllBind(const Expr& e)
{
    if (e.kind != EK::Binary || e.text != "=") return nullptr;
    // Tries each side as the column, with the other as the DECODE, so both ways of writing the
    // equality are found.
    for (int side = 0; side < 2; ++side) {
        const Expr& column = *e.args[static_cast<size_t>(side)];
        const Expr& d = *e.args[static_cast<size_t>(1 - side)];
        if (column.kind != EK::Column || d.kind != EK::Func || d.parts.size() != 1 || d.parts[0].quoted ||
            d.parts[0].text != "DECODE" || d.args.size() != 4 || d.distinct || d.star)
            continue;
        const Expr& x = *d.args[0];
        // The search value must be the number written exactly as 0; '0' or 0.0 leaves the
        // condition unmarked. The first and last arguments must be the same bind.
        if (x.kind == EK::Bind && d.args[1]->kind == EK::Number && d.args[1]->text == "0" &&
            SameColumn(column, *d.args[2]) && d.args[3]->kind == EK::Bind && d.args[3]->text == x.text)
            return &x;
    }
    return nullptr;
}

} // namespace

Translator::Translator(std::string_view sql, std::vector<Token> tokens, Catalog& catalog,
                       const Dialect& dialect)
    : sql_(sql), tokens_(std::move(tokens)), catalog_(catalog), dialect_(dialect)
{
}

Program Translator::Run(Statement& st)
{
    switch (st.kind) {
    case StmtKind::Block: {
        program_.block = true;
        for (auto& inner : st.body)
            AddStep(*inner, true);
        break;
    }
    case StmtKind::Select:
        program_.isQuery = true;
        AddStep(st, false);
        break;
    default:
        AddStep(st, false);
    }
    // The program is moved out, so a Translator serves for one Run.
    return std::move(program_);
}

// ---- steps ----
void Translator::AddStep(Statement& st, bool inBlock)
{
    Step step;
    switch (st.kind) {
    case StmtKind::Null:
        return;
    case StmtKind::Block:
        // Nested blocks are flattened: their steps join the same list in source order, and a NULL
        // statement adds none.
        for (auto& inner : st.body)
            AddStep(*inner, true);
        return;
    case StmtKind::Commit:
    case StmtKind::Rollback:
        // The header has a block run in a savepoint, all or nothing, which a COMMIT or ROLLBACK
        // within it would break.
        if (inBlock)
            Fail(6550,
                 "PLS-00103: COMMIT and ROLLBACK inside a block are not supported by the embedded engine");
        step.kind = st.kind == StmtKind::Commit ? Step::Commit : Step::Rollback;
        break;
    case StmtKind::SetRole:
        step.kind = Step::SetRole;
        step.role = st.role;
        step.password = st.password;
        program_.cacheable = false;
        break;
    case StmtKind::CreateRole:
        step.kind = Step::CreateRole;
        step.role = st.role;
        step.password = st.password;
        program_.cacheable = false;
        break;
    case StmtKind::Call: {
        step.kind = Step::Call;
        const std::string name = DottedName(st.callName);
        auto r = FindRoutine(st.callName);
        if (!r) Fail(6550, "PLS-00201: identifier '" + name + "' must be declared");
        const int n = static_cast<int>(st.values.size());
        if (n < r->minArgs || n > r->maxArgs)
            Fail(6550, "PLS-00306: wrong number or types of arguments in call to '" +
                           st.callName.back().text + "'");
        step.routine = *r;
        // A call's arguments become one SELECT whose result columns are the argument values in
        // order. Without arguments the text stays empty.
        if (n > 0) {
            Begin(step.text);
            std::string sql = "SELECT ";
            for (int i = 0; i < n; ++i) {
                if (i) sql += ", ";
                sql += PrintExpr(*st.values[static_cast<size_t>(i)], Context{});
            }
            // The SQL must be in place before End, which edits the current text to take out the
            // marks.
            step.text.sql = std::move(sql);
            End();
        }
        break;
    }
    default:
        if (st.kind == StmtKind::CreateTable || st.kind == StmtKind::CreateView ||
            st.kind == StmtKind::CreateIndex || st.kind == StmtKind::Drop)
            program_.ddl = true;
        Begin(step.text);
        step.text.sql = PrintStatement(st);
        End();
        break;
    }
    program_.steps.push_back(std::move(step));
}

void Translator::Begin(SqlText& text)
{
    cur_ = &text;
    // Placeholder numbers restart with each text; the program's list of bind names is kept.
    local_.clear();
}

void Translator::End()
{
    if (cur_) TakeZeroMeansAllMarks(*cur_);
    cur_ = nullptr;
}

// Expects `asWritten` to be printed already: that registered X in the params, so the search below
// finds it, and printing X again reuses its placeholder.
std::string Translator::MarkZeroMeansAll(const Expr& e, Context ctx, std::string asWritten)
{
    const Expr* x = ZeroMeansAllBind(e);
    if (!x || !cur_ || ctx.ddl || sql_.find('\x01') != std::string_view::npos) return asWritten;
    const Expr& column = e.args[0]->kind == EK::Column ? *e.args[0] : *e.args[1];
    const std::string c = PrintExpr(column, ctx);
    const std::string p = PrintExpr(*x, ctx);
    ZeroMeansAll z;
    z.param = static_cast<int>(std::find(program_.params.begin(), program_.params.end(), x->text) -
                               program_.params.begin());
    // X is not null here; keeping it in the text keeps the statement's parameter count.
    z.every = "(" + c + " = " + c + " AND " + p + " IS NOT NULL)";
    // DECODE gives X converted to the column's kind (its first result): a number X against a text
    // column compares as Oracle prints it ('7', not '7.0').
    z.one =
        "(" + c + " = " + (StaticKind(column, ctx) == Kind::Text ? dialect_.Call("ORA_TEXT", {p}) : p) + ")";
    pendingZero_.push_back(std::move(z));
    // The mark holds the index into pendingZero_, so a condition finds its entry even if the text
    // is put together in another order than it was printed. Marked conditions cannot nest, as
    // their operands are only a column, binds and the number 0.
    return "\x01" + std::to_string(pendingZero_.size() - 1) + "\x02" + asWritten + "\x03";
}

// Takes the marks out of `text.sql`, recording each marked condition's place.
void Translator::TakeZeroMeansAllMarks(SqlText& text)
{
    std::string& sql = text.sql;
    if (sql.find('\x01') == std::string::npos) {
        pendingZero_.clear();
        return;
    }
    std::string clean;
    clean.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        const size_t open = sql.find('\x01', i);
        if (open == std::string::npos) {
            clean.append(sql, i, std::string::npos);
            break;
        }
        clean.append(sql, i, open - i);
        const size_t mid = sql.find('\x02', open);
        const size_t close = sql.find('\x03', mid);
        size_t index = 0;
        for (size_t k = open + 1; k < mid; ++k)
            index = index * 10 + static_cast<size_t>(sql[k] - '0');
        ZeroMeansAll z = pendingZero_.at(index);
        // Positions are counted in the cleaned text, not the marked one. With "x AND " before the
        // mark, index 0 and the condition "cond", open is 6, mid 8 and close 13, so `at` is 6 and
        // `length` is 4.
        z.at = clean.size();
        z.length = close - mid - 1;
        clean.append(sql, mid + 1, z.length);
        text.zeroMeansAll.push_back(std::move(z));
        i = close + 1;
    }
    sql = std::move(clean);
    pendingZero_.clear();
}

std::string Translator::Placeholder(int slot)
{
    if (!cur_) Fail(1027, "bind variables not allowed for data definition operations");
    auto it = local_.find(slot);
    // A slot used again in the same text keeps its number. If a block's second statement uses only
    // the second bind, slots becomes {1} and that bind prints as placeholder 1.
    if (it == local_.end()) {
        cur_->slots.push_back(slot);
        // The size after the push is the 1-based number of the new slot.
        it = local_.emplace(slot, static_cast<int>(cur_->slots.size())).first;
    }
    return dialect_.Placeholder(it->second);
}

std::string Translator::BindParam(const std::string& name, Context ctx)
{
    if (ctx.ddl) Fail(1027, "bind variables not allowed for data definition operations");
    // Names are kept in order of first use across all steps, so one bind used in several
    // statements of a block is a single parameter.
    auto it = std::find(program_.params.begin(), program_.params.end(), name);
    int index;
    if (it == program_.params.end()) {
        program_.params.push_back(name);
        index = static_cast<int>(program_.params.size()) - 1;
    } else {
        index = static_cast<int>(it - program_.params.begin());
    }
    return Placeholder(index);
}

} // namespace translator

Program Translate(std::string_view sql, Catalog& catalog, const Dialect& dialect)
{
    std::vector<Token> tokens = Tokenize(sql);
    if (tokens.size() == 1) Fail(900, "invalid SQL statement");
    // Parsing comes before the tokens are moved into the Translator, because it still reads them.
    StatementPtr st = ParseStatement(sql, tokens);
    translator::Translator t(sql, std::move(tokens), catalog, dialect);
    return t.Run(*st);
}

} // namespace zorva::oracle
