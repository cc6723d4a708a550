/*
 * Builds a Statement tree from the tokens of one statement by recursive descent. ParseStatement
 * runs a Parser, whose ParseOne chooses a method by the leading keyword; queries go through
 * ParseQuery and ParseCore, and expressions descend from ParseExpr through one method per
 * precedence level to ParsePrimary. All methods share the cursor i_, which only Advance moves,
 * forward by one token, so decisions are made by looking ahead and not by backing up. Syntax
 * errors leave through the Fail functions at the point where they are found. Two shared counters,
 * depth_ and expressions_, bound the recursion and the size of the tree.
 */
#include "platform/sqlite/OracleParser.h"

#include "platform/sqlite/OracleErrors.h"

#include <set>

namespace zorva::oracle {
namespace {

// Counts guarded calls, not parentheses. ParseExpr, ParseNot and ParseUnary each take one level,
// so a parenthesis costs three. In a select item, where ParseOne and ParseQuery hold two levels, n
// nested parentheses need 5 + 3n: 48 give 149 and pass, 49 give 152 and are refused.
constexpr int kMaxDepth = 150;
// Expressions in one text. SQLite's own work grows faster than the text past some tens of thousands
// (a hundred thousand ORs of distinct constants take it a minute), so a text beyond this is refused
// at once rather than left to look hung; the module's longest texts hold a few hundred.
constexpr size_t kMaxExpressions = 50000;

// Words that end an expression where an alias could stand.
const std::set<std::string, std::less<>>& Reserved()
{
    static const std::set<std::string, std::less<>> words = {
        "FROM",   "WHERE",   "GROUP", "HAVING",  "ORDER",    "UNION", "INTERSECT", "MINUS",
        "EXCEPT", "CONNECT", "START", "INTO",    "FOR",      "ON",    "JOIN",      "LEFT",
        "RIGHT",  "FULL",    "INNER", "CROSS",   "NATURAL",  "AND",   "OR",        "NOT",
        "IS",     "IN",      "LIKE",  "BETWEEN", "WHEN",     "THEN",  "ELSE",      "END",
        "AS",     "SELECT",  "SET",   "VALUES",  "USING",    "WITH",  "OUTER",     "ESCAPE",
        "BY",     "ASC",     "DESC",  "NULLS",   "DISTINCT", "ALL",   "UNIQUE",    "CASE",
        "NULL",   "PRIOR",   "LIMIT", "OFFSET",  "FETCH",    "MODEL", "WINDOW",    "RETURNING"};
    return words;
}

// Keeps a view of the text and a reference to the tokens, so both must outlive the parser. The
// token list must end with a Tok::End token, as Cur reads it without a bounds check, and must come
// from the same text, as TakePassword cuts from it by byte range.
class Parser {
public:
    Parser(std::string_view sql, const std::vector<Token>& tokens) : sql_(sql), t_(tokens) {}

    StatementPtr Run()
    {
        StatementPtr st = ParseOne(true);
        // ParseBlock has already read the ";" after END, so a block gets no second one here and
        // "END;;" is refused below.
        if (Cur().IsSym(";") && st->kind != StmtKind::Block) {
            // A closing ";" is forgiven; one between two statements is not.
            if (At(1).kind != Tok::End) Fail(911, "invalid character");
            Advance();
        }
        // Each statement method stops at the first token it cannot use; without this test,
        // whatever follows a valid statement would be silently ignored.
        if (Cur().kind != Tok::End) {
            if (Cur().IsSym(";")) Fail(911, "invalid character");
            FailNotEnded();
        }
        return st;
    }

private:
    // ---- token access ----
    const Token& Cur() const { return t_[i_]; }
    // Looking past the end gives the last token, Tok::End, so callers may peek several tokens
    // ahead without checking the length.
    const Token& At(size_t ahead) const
    {
        const size_t k = i_ + ahead;
        return k < t_.size() ? t_[k] : t_.back();
    }
    // Stays on the last token instead of running off the list, which keeps Cur valid after the
    // end.
    void Advance()
    {
        if (i_ + 1 < t_.size()) ++i_;
    }
    // Matches unquoted words only, so a quoted "FROM" is not taken for the keyword. The argument
    // must be in capitals, as the lexer folds these words.
    bool Word(std::string_view w) const { return Cur().IsWord(w); }
    bool Sym(std::string_view s) const { return Cur().IsSym(s); }
    // Moves the cursor only on a match, so optional words can be tried one after another; the
    // result may be ignored where the word carries no meaning.
    bool Accept(std::string_view w)
    {
        if (!Word(w)) return false;
        Advance();
        return true;
    }
    bool AcceptSym(std::string_view s)
    {
        if (!Sym(s)) return false;
        Advance();
        return true;
    }
    void Expect(std::string_view w)
    {
        if (!Accept(w)) FailAt(w);
    }
    void ExpectSym(std::string_view s)
    {
        if (AcceptSym(s)) return;
        if (s == ")") Fail(907, "missing right parenthesis");
        if (s == "(") Fail(906, "missing left parenthesis");
        if (s == ",") Fail(917, "missing comma");
        FailNotEnded();
    }
    // The word selects the error. Those without a line here, such as KEY or JOIN, end in
    // FailNotEnded. Some callers pass a word for its message rather than because they expect it:
    // ParseCase passes THEN when WHEN is missing.
    [[noreturn]] void FailAt(std::string_view expected)
    {
        if (expected == "FROM") Fail(923, "FROM keyword not found where expected");
        if (expected == "INTO") Fail(925, "missing INTO keyword");
        if (expected == "SET") Fail(971, "missing SET keyword");
        if (expected == "VALUES") Fail(926, "missing VALUES keyword");
        if (expected == "BY") Fail(924, "missing BY keyword");
        if (expected == "THEN") Fail(905, "missing keyword");
        if (expected == "END") Fail(905, "missing keyword");
        if (expected == "AND") Fail(905, "missing keyword");
        if (expected == "AS") Fail(905, "missing keyword");
        if (expected == "ON") Fail(905, "missing keyword");
        FailNotEnded();
    }

    // Holds one nesting level for the lifetime of a call. It stands in the methods that can
    // re-enter themselves, so hostile or runaway nesting ends in an error instead of exhausting
    // the stack.
    struct DepthGuard {
        explicit DepthGuard(int& d) : d_(d)
        {
            if (++d_ > kMaxDepth) {
                // The destructor does not run for an object whose constructor throws, so the level
                // is given back by hand.
                --d_;
                Fail(1436, "statement nested too deeply");
            }
        }
        ~DepthGuard() { --d_; }
        int& d_;
    };

    // True for keywords as well, since they share Tok::Ident; use IsPlainName where a keyword must
    // end the construct.
    bool IsName() const { return Cur().kind == Tok::Ident || Cur().kind == Tok::QIdent; }

    Name TakeName()
    {
        if (!IsName()) {
            if (Cur().kind == Tok::End) FailMissingExpression();
            Fail(903, "invalid table name");
        }
        // The second member records the quotes, because quoted text keeps its letter case while
        // unquoted text is already in capitals.
        Name n{Cur().text, Cur().kind == Tok::QIdent};
        Advance();
        return n;
    }

    // An identifier usable as a name (not a reserved word) or a quoted one.
    bool IsPlainName() const
    {
        if (Cur().kind == Tok::QIdent) return true;
        return Cur().kind == Tok::Ident && !Reserved().count(Cur().text);
    }

    // Refuses an unquoted reserved word such as ORDER, but accepts it in quotes.
    Name TakeColumnName()
    {
        if (!IsPlainName()) FailInvalidIdentifier("\"" + Cur().text + "\"");
        return TakeName();
    }

    TableRef TakeTable()
    {
        TableRef t;
        // Tested before TakeName so that a text ending here reports an invalid table name, not a
        // missing expression.
        if (!IsName()) Fail(903, "invalid table name");
        Name first = TakeName();
        // Only the dot shows that the first name was a schema: "a.b" gives schema A and name B,
        // "b" leaves the schema unset.
        if (AcceptSym(".")) {
            t.schema = first;
            if (!IsName()) Fail(903, "invalid table name");
            t.name = TakeName();
        } else {
            t.name = first;
        }
        if (Sym("@")) Fail(2019, "connection description for remote database not found");
        return t;
    }

    // ---- statements ----
    StatementPtr ParseOne(bool topLevel)
    {
        DepthGuard g(depth_);
        auto st = std::make_unique<Statement>();
        // These words are tested but not consumed, because ParseCore reads SELECT and "(" itself
        // and ParseQuery reports WITH.
        if (Word("SELECT") || Word("WITH") || Sym("(")) {
            st->kind = StmtKind::Select;
            st->select = ParseQuery();
        } else if (Accept("INSERT")) {
            ParseInsert(*st);
        } else if (Accept("UPDATE")) {
            ParseUpdate(*st);
        } else if (Accept("DELETE")) {
            ParseDelete(*st);
        } else if (Accept("CREATE")) {
            ParseCreate(*st);
        } else if (Accept("DROP")) {
            ParseDrop(*st);
        } else if (Word("BEGIN") || Word("DECLARE")) {
            if (Word("DECLARE"))
                Fail(6550, "PLS-00103: declarations are not supported by the embedded engine");
            Advance();
            ParseBlock(*st);
        } else if (Accept("COMMIT")) {
            st->kind = StmtKind::Commit;
            Accept("WORK");
        } else if (Accept("ROLLBACK")) {
            st->kind = StmtKind::Rollback;
            Accept("WORK");
        } else if (topLevel && Word("SET") && At(1).IsWord("ROLE")) {
            Advance();
            Advance();
            ParseSetRole(*st);
        } else {
            FailInvalidStatement();
        }
        return st;
    }

    void ParseInsert(Statement& st)
    {
        st.kind = StmtKind::Insert;
        Expect("INTO");
        st.table = TakeTable();
        // VALUES, SELECT and WITH are reserved, so none of them is taken as the alias.
        if (IsPlainName()) st.alias = TakeName();
        // After the table, "(" opens a column list unless a query starts inside it: "t (a, b)
        // VALUES" against "t (SELECT ...)".
        if (Sym("(") && !At(1).IsWord("SELECT") && !At(1).IsWord("WITH")) {
            Advance();
            do {
                st.columns.push_back(TakeColumnName());
            } while (AcceptSym(","));
            ExpectSym(")");
        }
        if (Accept("VALUES")) {
            ExpectSym("(");
            do {
                st.values.push_back(ParseExpr());
            } while (AcceptSym(","));
            ExpectSym(")");
        } else if (Word("SELECT") || Word("WITH") || Sym("(")) {
            st.select = ParseQuery();
        } else {
            FailAt("VALUES");
        }
    }

    void ParseUpdate(Statement& st)
    {
        st.kind = StmtKind::Update;
        st.table = TakeTable();
        if (IsPlainName()) st.alias = TakeName();
        Expect("SET");
        do {
            // The target must be a name, so the form "SET (a, b) = (SELECT ...)" is refused here.
            Name col = TakeColumnName();
            // "alias.column = ..." is allowed; the qualifier adds nothing in a single-table update.
            if (AcceptSym(".")) col = TakeColumnName();
            if (!AcceptSym("=")) Fail(927, "missing equal sign");
            // ParseExpr stops at a comma, which leaves the separator of the assignments to the
            // loop.
            st.sets.emplace_back(col, ParseExpr());
        } while (AcceptSym(","));
        if (Accept("WHERE")) st.where = ParseExpr();
    }

    void ParseDelete(Statement& st)
    {
        st.kind = StmtKind::Delete;
        // FROM is optional: "DELETE t" and "DELETE FROM t" give the same statement.
        Accept("FROM");
        st.table = TakeTable();
        if (IsPlainName()) st.alias = TakeName();
        if (Accept("WHERE")) st.where = ParseExpr();
    }

    void ParseCreate(Statement& st)
    {
        if (Accept("OR")) {
            Expect("REPLACE");
            st.orReplace = true;
        }
        // The prefixes are collected before the object type is known; the branches below then
        // reject combinations such as CREATE UNIQUE VIEW.
        if (Accept("UNIQUE")) st.unique = true;
        Accept("FORCE");
        if (Accept("TABLE")) {
            if (st.unique || st.orReplace) FailInvalidStatement();
            ParseCreateTable(st);
        } else if (Accept("VIEW")) {
            if (st.unique) FailInvalidStatement();
            st.kind = StmtKind::CreateView;
            st.table = TakeTable();
            if (AcceptSym("(")) {
                do {
                    st.columns.push_back(TakeColumnName());
                } while (AcceptSym(","));
                ExpectSym(")");
            }
            Expect("AS");
            st.select = ParseQuery();
            // WITH READ ONLY must be complete but leaves no trace in the statement.
            if (Accept("WITH")) {
                Expect("READ");
                Expect("ONLY");
            }
        } else if (Accept("INDEX")) {
            st.kind = StmtKind::CreateIndex;
            st.table = TakeTable(); // the index name
            Expect("ON");
            TableRef target = TakeTable();
            st.alias = std::nullopt;
            ExpectSym("(");
            do {
                IndexColumn c;
                c.name = TakeColumnName();
                if (Accept("DESC"))
                    c.desc = true;
                else
                    Accept("ASC");
                st.indexColumns.push_back(c);
            } while (AcceptSym(","));
            ExpectSym(")");
            // The index name moves to `columns[0]`; `table` is the indexed table.
            st.columns.push_back(st.table.name);
            // `columns` ends up with two entries, the index's schema (an empty Name if none was
            // written) and then the index name. CREATE INDEX app.ix ON t (c) gives APP and IX,
            // with C in `indexColumns` and T in `table`.
            if (st.table.schema)
                st.columns.insert(st.columns.begin(), *st.table.schema);
            else
                st.columns.insert(st.columns.begin(), Name{});
            st.table = target;
        } else if (Accept("ROLE")) {
            st.kind = StmtKind::CreateRole;
            st.role = TakeName().text;
            // One of the two forms is required: IDENTIFIED BY with a password, or NOT IDENTIFIED.
            if (Accept("IDENTIFIED")) {
                Expect("BY");
                st.password = TakePassword();
            } else {
                Expect("NOT");
                Expect("IDENTIFIED");
            }
        } else {
            FailInvalidStatement();
        }
    }

    std::string TakePassword()
    {
        if (!IsName()) Fail(988, "missing or invalid password(s)");
        // Passwords keep their letter case as written.
        const Token& tok = Cur();
        // The lexer has put an unquoted word in capitals, so its text is cut from the source
        // again: for Abc the token says ABC and the slice gives Abc. A quoted word already has its
        // original letters.
        std::string pw =
            tok.kind == Tok::QIdent ? tok.text : std::string(sql_.substr(tok.pos, tok.end - tok.pos));
        Advance();
        return pw;
    }

    // SET and ROLE have been consumed by ParseOne. The password is filled only if IDENTIFIED BY
    // follows.
    void ParseSetRole(Statement& st)
    {
        st.kind = StmtKind::SetRole;
        if (!IsName()) Fail(1919, "role does not exist");
        st.role = TakeName().text;
        if (Accept("IDENTIFIED")) {
            Expect("BY");
            st.password = TakePassword();
        }
    }

    void ParseCreateTable(Statement& st)
    {
        st.kind = StmtKind::CreateTable;
        st.table = TakeTable();
        // With AS the columns come from the query, and neither `columnDefs` nor `constraints` is
        // filled.
        if (Accept("AS")) {
            st.select = ParseQuery();
            return;
        }
        ExpectSym("(");
        do {
            // This test has to come before ParseColumnDef: CONSTRAINT, PRIMARY, FOREIGN and CHECK
            // are not in Reserved and would be accepted there as column names.
            if (Word("CONSTRAINT") || Word("PRIMARY") || Word("UNIQUE") || Word("FOREIGN") || Word("CHECK")) {
                st.constraints.push_back(ParseTableConstraint());
            } else {
                st.columnDefs.push_back(ParseColumnDef());
            }
        } while (AcceptSym(","));
        ExpectSym(")");
    }

    // Reads a parenthesized list with at least one name; "()" is refused.
    std::vector<Name> NameList()
    {
        std::vector<Name> names;
        ExpectSym("(");
        do {
            names.push_back(TakeColumnName());
        } while (AcceptSym(","));
        ExpectSym(")");
        return names;
    }

    // Reads one table-level constraint, with its name if CONSTRAINT introduces one. `kind` tells
    // which other fields are filled: `columns` for keys and UNIQUE, the reference fields for
    // FOREIGN KEY, `check` for CHECK.
    TableConstraint ParseTableConstraint()
    {
        TableConstraint c;
        if (Accept("CONSTRAINT")) c.name = TakeName();
        if (Accept("PRIMARY")) {
            Expect("KEY");
            c.kind = "PRIMARY KEY";
            c.columns = NameList();
        } else if (Accept("UNIQUE")) {
            c.kind = "UNIQUE";
            c.columns = NameList();
        } else if (Accept("FOREIGN")) {
            Expect("KEY");
            c.kind = "FOREIGN KEY";
            c.columns = NameList();
            Expect("REFERENCES");
            c.references = TakeTable();
            // Without a list `refColumns` stays empty, meaning the statement named no columns of
            // the referenced table.
            if (Sym("(")) c.refColumns = NameList();
            SkipOnDelete();
        } else if (Accept("CHECK")) {
            c.kind = "CHECK";
            ExpectSym("(");
            c.check = ParseExpr();
            ExpectSym(")");
        } else {
            FailInvalidStatement();
        }
        return c;
    }

    // Checks the syntax of ON DELETE CASCADE and ON DELETE SET NULL and keeps nothing, so the
    // action does not reach the tree.
    void SkipOnDelete()
    {
        if (Accept("ON")) {
            Expect("DELETE");
            if (!Accept("CASCADE")) {
                Expect("SET");
                Expect("NULL");
            }
        }
    }

    ColumnDef ParseColumnDef()
    {
        ColumnDef d;
        d.name = TakeColumnName();
        if (Cur().kind != Tok::Ident) Fail(902, "invalid datatype");
        d.type = Cur().text;
        Advance();
        // A type is one word except for LONG RAW and DOUBLE PRECISION, which are joined with a
        // single space.
        if ((d.type == "LONG" && Word("RAW")) || (d.type == "DOUBLE" && Word("PRECISION"))) {
            d.type += " " + Cur().text;
            Advance();
        }
        if (AcceptSym("(")) {
            do {
                // Arguments are kept as text, and "*" is allowed for types such as NUMBER(*,0).
                if (Cur().kind == Tok::Number || Sym("*")) {
                    d.typeArgs.push_back(Cur().text);
                    Advance();
                } else {
                    Fail(902, "invalid datatype");
                }
                // The length unit is read and dropped: VARCHAR2(20 CHAR) keeps only "20".
                if (Word("BYTE") || Word("CHAR")) Advance();
            } while (AcceptSym(","));
            ExpectSym(")");
        }
        // Column options may come in any order; the first word that is not one ends the loop and
        // is left to the caller.
        for (;;) {
            // The name of a column-level constraint is not kept.
            if (Accept("CONSTRAINT")) TakeName();
            if (Accept("NOT")) {
                Expect("NULL");
                d.notNull = true;
            } else if (Accept("NULL")) {
            } else if (Accept("PRIMARY")) {
                Expect("KEY");
                d.primaryKey = true;
            } else if (Accept("UNIQUE")) {
                d.unique = true;
            } else if (Accept("DEFAULT")) {
                // In "DEFAULT 0 NOT NULL" the expression ends at 0, because ParseComparison takes
                // NOT only before LIKE, BETWEEN or IN. The loop then reads NOT NULL as the next
                // option.
                d.defaultExpr = ParseExpr();
            } else if (Accept("CHECK")) {
                ExpectSym("(");
                d.checks.push_back(ParseExpr());
                ExpectSym(")");
            } else if (Accept("REFERENCES")) {
                d.references = TakeTable();
                if (Sym("(")) d.refColumns = NameList();
                SkipOnDelete();
            } else {
                break;
            }
        }
        return d;
    }

    void ParseDrop(Statement& st)
    {
        st.kind = StmtKind::Drop;
        if (Accept("TABLE")) {
            st.dropKind = "TABLE";
        } else if (Accept("VIEW")) {
            st.dropKind = "VIEW";
        } else if (Accept("INDEX")) {
            st.dropKind = "INDEX";
        } else {
            FailInvalidStatement();
        }
        st.table = TakeTable();
        // CASCADE CONSTRAINTS and PURGE are accepted for tables only, and neither is recorded.
        if (st.dropKind == "TABLE") {
            if (Accept("CASCADE")) Expect("CONSTRAINTS");
            Accept("PURGE");
        }
    }

    // BEGIN already read. Statements end with ";", also when glued to the next ("...;END;").
    void ParseBlock(Statement& st)
    {
        st.kind = StmtKind::Block;
        for (;;) {
            // END must be tested before the name branch below, which would otherwise read it as a
            // procedure call.
            if (Accept("END")) {
                // The label is skipped without being compared with anything.
                if (IsPlainName()) Advance(); // END label
                if (!AcceptSym(";"))
                    Fail(6550, "PLS-00103: Encountered the end of the input where \";\" was expected");
                return;
            }
            if (Cur().kind == Tok::End)
                Fail(6550, "PLS-00103: Encountered the end of the input where END was expected");
            StatementPtr inner;
            if (Accept("NULL")) {
                inner = std::make_unique<Statement>();
                inner->kind = StmtKind::Null;
            } else if (Word("INSERT") || Word("UPDATE") || Word("DELETE") || Word("COMMIT") ||
                       Word("ROLLBACK") || Word("BEGIN")) {
                inner = ParseOne(false);
            } else if (Word("SELECT")) {
                Fail(6550, "PLS-00428: an INTO clause is expected in this SELECT statement");
            } else if (IsName()) {
                // Any name not matched above is read as a procedure call, a misspelled keyword
                // included.
                inner = ParseCall();
            } else {
                Fail(6550, "PLS-00103: Encountered the symbol \"" + Cur().text + "\"");
            }
            if (!AcceptSym(";")) {
                // In "x := 1" the x has been read as a call without arguments, and the cursor now
                // stands on ":=".
                if (Sym(":=")) Fail(6550, "PLS-00103: assignments are not supported by the embedded engine");
                Fail(6550, "PLS-00103: Encountered the symbol \"" + Cur().text + "\" when expecting \";\"");
            }
            st.body.push_back(std::move(inner));
        }
    }

    StatementPtr ParseCall()
    {
        auto st = std::make_unique<Statement>();
        st->kind = StmtKind::Call;
        st->callName.push_back(TakeName());
        while (AcceptSym("."))
            st->callName.push_back(TakeName());
        // `callHasParens` keeps "p()" apart from "p", as `values` is empty in both cases.
        // Arguments are positional: no expression takes "=>", so a named one ends in the missing
        // parenthesis error.
        if (AcceptSym("(")) {
            st->callHasParens = true;
            if (!Sym(")")) {
                do {
                    st->values.push_back(ParseExpr());
                } while (AcceptSym(","));
            }
            ExpectSym(")");
        }
        return st;
    }

    // ---- queries ----
    SelectPtr ParseQuery()
    {
        DepthGuard g(depth_);
        // Callers that test for SELECT also test for WITH, so that the clause arrives here and
        // gets this message.
        if (Word("WITH")) Fail(32034, "unsupported use of WITH clause");
        auto q = std::make_unique<Select>();
        q->cores.push_back(ParseCore());
        for (;;) {
            std::string op;
            if (Accept("UNION"))
                op = Accept("ALL") ? "UNION ALL" : "UNION";
            else if (Accept("INTERSECT"))
                op = "INTERSECT";
            else if (Accept("MINUS"))
                op = "EXCEPT";
            else
                break;
            q->setOps.push_back(op);
            q->cores.push_back(ParseCore());
        }
        if (Accept("ORDER")) {
            Expect("BY");
            do {
                OrderItem o;
                o.expr = ParseExpr();
                if (Accept("DESC"))
                    o.desc = true;
                else
                    Accept("ASC");
                // 1 stands for NULLS FIRST and 2 for NULLS LAST; otherwise the field keeps its
                // initial value.
                if (Accept("NULLS")) {
                    if (Accept("FIRST"))
                        o.nulls = 1;
                    else if (Accept("LAST"))
                        o.nulls = 2;
                    else
                        FailNotEnded();
                }
                q->orderBy.push_back(std::move(o));
            } while (AcceptSym(","));
        }
        if (Accept("FOR")) {
            // Row locks mean nothing to a single-writer file: FOR UPDATE is read and dropped.
            Expect("UPDATE");
            if (Accept("OF")) {
                do {
                    TakeName();
                    while (AcceptSym("."))
                        TakeName();
                } while (AcceptSym(","));
            }
            if (!Accept("NOWAIT") && Accept("WAIT")) {
                if (Cur().kind == Tok::Number) Advance();
            }
        }
        return q;
    }

    SelectCore ParseCore()
    {
        SelectCore c;
        // A parenthesized query fills only `paren`. It goes through ParseQuery, so it may carry
        // set operators and an ORDER BY of its own.
        if (AcceptSym("(")) {
            c.paren = ParseQuery();
            ExpectSym(")");
            return c;
        }
        if (!Accept("SELECT")) {
            if (Cur().kind == Tok::End) FailMissingExpression();
            FailInvalidStatement();
        }
        if (Accept("DISTINCT") || Accept("UNIQUE"))
            c.distinct = true;
        else
            Accept("ALL");
        do {
            c.items.push_back(ParseSelectItem());
        } while (AcceptSym(","));
        // Caught ahead of Expect, which would report a missing FROM instead.
        if (Word("INTO")) Fail(905, "missing keyword");
        // FROM is mandatory, as in Oracle's classic grammar, so "SELECT 1" alone is refused; such
        // queries select from DUAL.
        Expect("FROM");
        ParseFrom(c.from);
        if (Accept("WHERE")) c.where = ParseExpr();
        if (Word("CONNECT") || Word("START"))
            Fail(1788, "CONNECT BY clause is not supported by the embedded engine");
        if (Accept("GROUP")) {
            Expect("BY");
            do {
                c.groupBy.push_back(ParseExpr());
            } while (AcceptSym(","));
        }
        if (Accept("HAVING")) c.having = ParseExpr();
        return c;
    }

    // Reads one entry of the select list. `tokBegin` and `tokEnd` are token indexes, the end
    // exclusive, and cover the expression without its alias. A star item has no `expr`; a
    // qualified one lists its names in `starQualifier`.
    SelectItem ParseSelectItem()
    {
        SelectItem item;
        item.tokBegin = i_;
        if (AcceptSym("*")) {
            item.tokEnd = i_;
            return item;
        }
        // q.* and s.t.*
        if (IsName()) {
            // Pure lookahead: names sit at even offsets and dots at odd ones. For "s.t.*" the star
            // is found with k = 2, so offsets 0 and 2 give the qualifiers S and T, and k + 3 = 5
            // tokens are consumed. For "a.b" the loop ends with nothing consumed and ParseExpr
            // starts over at a.
            size_t k = 0;
            while (At(k).kind == Tok::Ident || At(k).kind == Tok::QIdent) {
                if (!At(k + 1).IsSym(".")) break;
                if (At(k + 2).IsSym("*")) {
                    for (size_t n = 0; n <= k; n += 2)
                        item.starQualifier.push_back({At(n).text, At(n).kind == Tok::QIdent});
                    for (size_t n = 0; n < k + 3; ++n)
                        Advance();
                    item.tokEnd = i_;
                    return item;
                }
                k += 2;
            }
        }
        item.expr = ParseExpr();
        item.tokEnd = i_;
        if (Accept("AS")) {
            // After AS even a reserved word is accepted as the alias; without AS, only a plain
            // name is, so that FROM ends the list.
            if (!IsName()) FailAt("FROM");
            item.alias = TakeName();
        } else if (IsPlainName()) {
            item.alias = TakeName();
        }
        return item;
    }

    // Fills one flat list in source order, where each item says how it joins what stands before
    // it. The first item is marked Comma although nothing precedes it.
    void ParseFrom(std::vector<FromItem>& from)
    {
        from.push_back(ParseFromItem(JoinKind::Comma));
        for (;;) {
            if (AcceptSym(",")) {
                from.push_back(ParseFromItem(JoinKind::Comma));
                continue;
            }
            JoinKind kind;
            if (Accept("JOIN")) {
                kind = JoinKind::Inner;
            } else if (Accept("INNER")) {
                Expect("JOIN");
                kind = JoinKind::Inner;
            } else if (Accept("LEFT")) {
                Accept("OUTER");
                Expect("JOIN");
                kind = JoinKind::Left;
            } else if (Accept("RIGHT")) {
                Accept("OUTER");
                Expect("JOIN");
                kind = JoinKind::Right;
            } else if (Accept("FULL")) {
                Accept("OUTER");
                Expect("JOIN");
                kind = JoinKind::Full;
            } else if (Accept("CROSS")) {
                Expect("JOIN");
                kind = JoinKind::Cross;
            } else {
                break;
            }
            FromItem item = ParseFromItem(kind);
            // CROSS JOIN takes no condition; for the other joins ON is required and is stored with
            // the right-hand item.
            if (kind != JoinKind::Cross) {
                if (Accept("USING")) Fail(25154, "USING joins are not supported by the embedded engine");
                Expect("ON");
                item.on = ParseExpr();
            }
            from.push_back(std::move(item));
        }
    }

    FromItem ParseFromItem(JoinKind join)
    {
        FromItem item;
        item.join = join;
        // A parenthesis in FROM holds a query; a parenthesized join such as "(a JOIN b ON ...)" is
        // refused by ParseCore.
        if (AcceptSym("(")) {
            item.sub = ParseQuery();
            ExpectSym(")");
        } else {
            item.table = TakeTable();
        }
        if (Accept("AS"))
            item.alias = TakeName();
        else if (IsPlainName())
            item.alias = TakeName();
        return item;
    }

    // ---- expressions ----
    ExprPtr NewExpr(EK kind, size_t begin)
    {
        if (++expressions_ > kMaxExpressions)
            Fail(1795, "maximum number of expressions in a statement is " + std::to_string(kMaxExpressions));
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->tokBegin = begin;
        return e;
    }

    // Builds a node around operands already read. It spans from the first operand to the cursor,
    // so a caller that adds tokens or arguments afterwards must set `tokEnd` again.
    ExprPtr Wrap(EK kind, std::string op, ExprPtr a, ExprPtr b = nullptr)
    {
        auto e = NewExpr(kind, a->tokBegin);
        e->text = std::move(op);
        e->args.push_back(std::move(a));
        if (b) e->args.push_back(std::move(b));
        e->tokEnd = i_;
        return e;
    }

    // Operands joined by the operators `opAt` finds at the cursor (empty: none), as one flat chain;
    // a single operand stands alone.
    template <class Operand, class OpAt> ExprPtr ParseChain(Operand operand, OpAt opAt)
    {
        ExprPtr first = operand();
        std::string op = opAt();
        if (op.empty()) return first;
        auto e = NewExpr(EK::Chain, first->tokBegin);
        e->args.push_back(std::move(first));
        for (; !op.empty(); op = opAt()) {
            Advance();
            e->ops.push_back(std::move(op));
            e->args.push_back(operand());
        }
        e->tokEnd = i_;
        return e;
    }

    // Entry point for expressions of every kind, starting at OR, the loosest operator. It makes no
    // difference between conditions and values.
    ExprPtr ParseExpr()
    {
        DepthGuard g(depth_);
        return ParseChain([this] { return ParseAnd(); },
                          [this] { return Word("OR") ? std::string("OR") : std::string(); });
    }

    ExprPtr ParseAnd()
    {
        return ParseChain([this] { return ParseNot(); },
                          [this] { return Word("AND") ? std::string("AND") : std::string(); });
    }

    // NOT binds looser than a comparison, so "NOT a = b" negates the whole "a = b". The method
    // calls itself for repeated NOTs and therefore needs a depth guard of its own.
    ExprPtr ParseNot()
    {
        DepthGuard g(depth_);
        const size_t begin = i_;
        if (Accept("NOT")) {
            auto e = NewExpr(EK::Unary, begin);
            e->text = "NOT";
            e->args.push_back(ParseNot());
            e->tokEnd = i_;
            return e;
        }
        return ParseComparison();
    }

    ExprPtr ParseComparison()
    {
        const size_t begin = i_;
        // EXISTS is not reserved; without a "(" after it, it is an ordinary name.
        if (Word("EXISTS") && At(1).IsSym("(")) {
            Advance();
            Advance();
            auto e = NewExpr(EK::Exists, begin);
            e->sub = ParseQuery();
            ExpectSym(")");
            e->tokEnd = i_;
            return e;
        }
        ExprPtr left = ParseAdditive();
        static const char* const kCompare[] = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
        for (const char* op : kCompare) {
            if (Sym(op)) {
                Advance();
                // ANY and SOME are not reserved, so without this test "= ANY (...)" would be read
                // as a call to a function of that name.
                if (Word("ANY") || Word("ALL") || Word("SOME"))
                    Fail(1796, "ANY, SOME and ALL comparisons are not supported by the embedded engine");
                std::string norm = op;
                if (norm == "!=" || norm == "^=") norm = "<>";
                // Comparisons do not chain: in "a = b = c" the second "=" stays unread and the
                // caller meets it as an unexpected token.
                return Wrap(EK::Binary, norm, std::move(left), ParseAdditive());
            }
        }
        bool negated = false;
        // NOT is consumed only with one of these words behind it; any other NOT belongs to the
        // caller, as in a column's NOT NULL.
        if (Word("NOT") && (At(1).IsWord("LIKE") || At(1).IsWord("BETWEEN") || At(1).IsWord("IN"))) {
            Advance();
            negated = true;
        }
        if (Accept("LIKE")) {
            auto e = Wrap(EK::Like, "LIKE", std::move(left), ParseAdditive());
            // The arguments are the value, the pattern and, only with ESCAPE, the escape character
            // as a third.
            if (Accept("ESCAPE")) e->args.push_back(ParseAdditive());
            e->negated = negated;
            e->tokEnd = i_;
            return e;
        }
        if (Accept("BETWEEN")) {
            // The bounds are read below the level of AND, so the AND between them is not taken for
            // the logical operator. "x BETWEEN 1 AND 2 AND y = 3" gives the arguments x, 1, 2 and
            // leaves the second AND to ParseAnd.
            ExprPtr low = ParseAdditive();
            Expect("AND");
            auto e = Wrap(EK::Between, "BETWEEN", std::move(left), std::move(low));
            e->args.push_back(ParseAdditive());
            e->negated = negated;
            e->tokEnd = i_;
            return e;
        }
        if (Accept("IN")) {
            ExpectSym("(");
            ExprPtr e;
            // The tested value is `args[0]` in both forms. A query goes to `sub`, while list
            // members follow from `args[1]` on.
            if (Word("SELECT") || Word("WITH")) {
                e = Wrap(EK::InSelect, "IN", std::move(left));
                e->sub = ParseQuery();
            } else {
                e = Wrap(EK::InList, "IN", std::move(left));
                do {
                    e->args.push_back(ParseExpr());
                } while (AcceptSym(","));
            }
            ExpectSym(")");
            e->negated = negated;
            e->tokEnd = i_;
            return e;
        }
        if (negated) FailMissingExpression();
        if (Accept("IS")) {
            const bool isNot = Accept("NOT");
            Expect("NULL");
            auto e = Wrap(EK::IsNull, "IS NULL", std::move(left));
            e->negated = isNot;
            e->tokEnd = i_;
            return e;
        }
        // With no operator after it, the operand itself is the result, which is how plain values
        // pass through this level.
        return left;
    }

    // As in Oracle, "||" ranks with "+" and "-", so "a + b || c" means "(a + b) || c". SQLite
    // binds "||" tighter than arithmetic, so the bare operators printed in this order would group
    // differently there.
    ExprPtr ParseAdditive()
    {
        return ParseChain([this] { return ParseMultiplicative(); },
                          [this] { return Sym("+") || Sym("-") || Sym("||") ? Cur().text : std::string(); });
    }

    ExprPtr ParseMultiplicative()
    {
        return ParseChain([this] { return ParseUnary(); },
                          [this] { return Sym("*") || Sym("/") ? Cur().text : std::string(); });
    }

    // A sign becomes a node of its own: "-5" is a Unary over the number 5. It binds tighter than
    // "*", and repeated signs recurse, hence the guard.
    ExprPtr ParseUnary()
    {
        DepthGuard g(depth_);
        const size_t begin = i_;
        if (Sym("-") || Sym("+")) {
            auto e = NewExpr(EK::Unary, begin);
            e->text = Cur().text;
            Advance();
            e->args.push_back(ParseUnary());
            e->tokEnd = i_;
            return e;
        }
        if (Word("PRIOR")) Fail(1788, "CONNECT BY clause is not supported by the embedded engine");
        return ParsePrimary();
    }

    ExprPtr ParsePrimary()
    {
        const size_t begin = i_;
        // The reference stays bound to this token after Advance, which only changes the index into
        // an unchanged list.
        const Token& tok = Cur();
        switch (tok.kind) {
        case Tok::Number: {
            auto e = NewExpr(EK::Number, begin);
            e->text = tok.text;
            Advance();
            e->tokEnd = i_;
            return e;
        }
        case Tok::String: {
            auto e = NewExpr(EK::String, begin);
            e->text = tok.text;
            Advance();
            e->tokEnd = i_;
            return e;
        }
        case Tok::Bind: {
            auto e = NewExpr(EK::Bind, begin);
            e->text = tok.text;
            Advance();
            e->tokEnd = i_;
            return e;
        }
        case Tok::Sym:
            if (tok.text == "(") {
                Advance();
                // A query in parentheses becomes a Subquery node; anything else becomes a Paren
                // node, so the written grouping survives in the tree.
                if (Word("SELECT") || Word("WITH")) {
                    auto e = NewExpr(EK::Subquery, begin);
                    e->sub = ParseQuery();
                    ExpectSym(")");
                    e->tokEnd = i_;
                    return e;
                }
                auto e = NewExpr(EK::Paren, begin);
                e->args.push_back(ParseExpr());
                // A row value such as "(a, b)" is not supported; this gives it a clearer error
                // than a missing parenthesis.
                if (Sym(",")) Fail(920, "invalid relational operator");
                ExpectSym(")");
                e->tokEnd = i_;
                return e;
            }
            // The Tok::Ident case follows directly, so control must not return from this call.
            FailMissingExpression();
        case Tok::Ident:
            // NULL and CASE are in Reserved too, so both must be handled before that test.
            if (tok.text == "NULL") {
                Advance();
                auto e = NewExpr(EK::Null, begin);
                e->tokEnd = i_;
                return e;
            }
            if (tok.text == "CASE") return ParseCase();
            if (Reserved().count(tok.text)) FailMissingExpression();
            [[fallthrough]];
        case Tok::QIdent:
            return ParseNameExpr();
        // The marker is valid only right after a column, where ParseNameExpr consumes it; here it
        // has no column in front.
        case Tok::Mark:
            Fail(936, "missing expression");
        case Tok::End:
            FailMissingExpression();
        }
        FailMissingExpression();
    }

    // `args[0]` is the selector, followed by pairs of WHEN and THEN expressions: "CASE x WHEN 1
    // THEN 'a' END" gives x, 1, 'a'. Without a selector `args[0]` is null, so code that walks the
    // arguments must allow for it. ELSE is kept apart in `elseExpr`.
    ExprPtr ParseCase()
    {
        const size_t begin = i_;
        Advance(); // CASE
        auto e = NewExpr(EK::Case, begin);
        if (Word("WHEN"))
            e->args.push_back(nullptr);
        else
            e->args.push_back(ParseExpr());
        // At least one WHEN is required; THEN is passed only to get the "missing keyword" error.
        if (!Word("WHEN")) FailAt("THEN");
        while (Accept("WHEN")) {
            e->args.push_back(ParseExpr());
            Expect("THEN");
            e->args.push_back(ParseExpr());
        }
        if (Accept("ELSE")) e->elseExpr = ParseExpr();
        Expect("END");
        e->tokEnd = i_;
        return e;
    }

    // Reads a dotted name and settles afterwards what it is: a "(" turns the node into a Func,
    // otherwise it stays a Column. Words like SYSDATE, written without parentheses, therefore come
    // out as columns.
    ExprPtr ParseNameExpr()
    {
        const size_t begin = i_;
        auto e = NewExpr(EK::Column, begin);
        e->parts.push_back(TakeName());
        // The dot is consumed only when a name follows it.
        while (Sym(".") && (At(1).kind == Tok::Ident || At(1).kind == Tok::QIdent)) {
            Advance();
            e->parts.push_back(TakeName());
        }
        if (e->parts.size() > 4) FailInvalidIdentifier("\"" + e->parts.back().text + "\"");
        if (AcceptSym("(")) {
            e->kind = EK::Func;
            // For "f(*)" `star` is set and `args` stays empty, which sets it apart from "f()".
            if (AcceptSym("*")) {
                e->star = true;
            } else if (!Sym(")")) {
                if (Accept("DISTINCT") || Accept("UNIQUE"))
                    e->distinct = true;
                else
                    Accept("ALL");
                do {
                    e->args.push_back(ParseExpr());
                } while (AcceptSym(","));
            }
            ExpectSym(")");
            if (Word("OVER")) Fail(30483, "window functions are not allowed here");
        } else if (Cur().kind == Tok::Mark) {
            Advance();
            e->mark = true;
        }
        e->tokEnd = i_;
        return e;
    }

    // Needed only by TakePassword, to recover the original letter case.
    std::string_view sql_;
    const std::vector<Token>& t_;
    size_t i_ = 0;
    // Current nesting level, changed only by DepthGuard.
    int depth_ = 0;
    // Nodes created so far; it is not reset, since a parser reads a single statement.
    size_t expressions_ = 0;
};

} // namespace

// `tokens` must be what Tokenize returned for this same `sql`, as byte positions in one are used
// to cut from the other.
StatementPtr ParseStatement(std::string_view sql, const std::vector<Token>& tokens)
{
    return Parser(sql, tokens).Run();
}

} // namespace zorva::oracle
