/*
 * Splits statement text into tokens in one forward pass. Tokenize refuses text with a NUL byte,
 * then Lexer::Run alternates SkipBlanks and Next until the cursor i_ reaches the end, and closes
 * the list with an end token. Next picks a branch from the byte at the cursor and its neighbours.
 * Each branch moves i_ past what it consumed before it calls Make, because Make records i_ as the
 * token's end. Malformed text leaves through Fail.
 */
#include "platform/sqlite/OracleLexer.h"

#include "platform/sqlite/OracleErrors.h"

namespace zorva::oracle {
namespace {

// A fixed ASCII set, independent of the C locale. A UTF-8 no-break space is therefore not a blank:
// its bytes are above 0x7F and count as identifier letters.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Letters of identifiers: ASCII letters and every byte of a multi-byte UTF-8 character (Oracle
// accepts national letters in unquoted names of a database whose character set has them).
bool IsIdentStart(char c)
{
    // Plain char may be signed, and then bytes from 0x80 up are negative; without the cast the
    // last comparison would miss them.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
}

// Digits, "_", "$" and "#" may continue a name but not start one, so a text beginning with "_x" is
// refused as an invalid character.
bool IsIdentPart(char c)
{
    return IsIdentStart(c) || IsDigit(c) || c == '_' || c == '$' || c == '#';
}

// Holds only a view of the text, which must stay alive while Run works; the tokens own copies of
// their text.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    std::vector<Token> Run()
    {
        std::vector<Token> out;
        for (;;) {
            // Skipping before the end test guarantees that Next has a byte to look at, even when
            // the text ends in blanks or a comment.
            SkipBlanks(i_);
            if (i_ >= s_.size()) break;
            out.push_back(Next());
        }
        Token end;
        // The end token has an empty range just past the last byte, so an error reported there
        // points at the end of the text.
        end.pos = end.end = s_.size();
        out.push_back(end);
        return out;
    }

private:
    // Blanks and comments from `i` on; an unterminated block comment runs to the end of the text.
    void SkipBlanks(size_t& i) const
    {
        while (i < s_.size()) {
            if (IsSpace(s_[i])) {
                ++i;
            } else if (s_[i] == '-' && i + 1 < s_.size() && s_[i + 1] == '-') {
                // The newline itself is left for the blank branch of the next round.
                while (i < s_.size() && s_[i] != '\n')
                    ++i;
            } else if (s_[i] == '/' && i + 1 < s_.size() && s_[i + 1] == '*') {
                const size_t close = s_.find("*/", i + 2);
                i = close == std::string_view::npos ? s_.size() : close + 2;
            } else {
                break;
            }
        }
    }

    // Call it only after i_ has moved past the token; `pos` is the start remembered by the caller.
    Token Make(Tok kind, std::string text, size_t pos)
    {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.pos = pos;
        t.end = i_;
        return t;
    }

    Token Next()
    {
        const size_t start = i_;
        const char c = s_[i_];

        // N'...' (national literal) and q'[...]' (alternative quoting) are string literals too.
        if ((c == 'N' || c == 'n') && Peek(1) == '\'') {
            // Only the prefix is stepped over: StringLiteral expects the cursor on the quote,
            // while `start` keeps the N inside the token's range.
            ++i_;
            return StringLiteral(start);
        }
        // The length test guarantees QuoteOperator a delimiter to read. A text ending in "q'" goes
        // on as the identifier Q and then fails as an unterminated string.
        if ((c == 'Q' || c == 'q') && Peek(1) == '\'' && i_ + 2 < s_.size()) return QuoteOperator(start);
        if (IsIdentStart(c)) {
            while (i_ < s_.size() && IsIdentPart(s_[i_]))
                ++i_;
            std::string word(s_.substr(start, i_ - start));
            // Only ASCII letters are folded, so "razão" becomes "RAZãO".
            for (char& ch : word)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            return Make(Tok::Ident, std::move(word), start);
        }
        // A dot starts a number only before a digit; in "t.c" it stays a symbol.
        if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) return NumberLiteral(start);
        if (c == '\'') return StringLiteral(start);
        if (c == '"') {
            const size_t close = s_.find('"', i_ + 1);
            if (close == std::string_view::npos) Fail(1740, "missing double quote in identifier");
            std::string name(s_.substr(i_ + 1, close - i_ - 1));
            i_ = close + 1;
            if (name.empty()) Fail(1741, "illegal zero-length identifier");
            return Make(Tok::QIdent, std::move(name), start);
        }
        if (c == ':') {
            if (Peek(1) == '=') {
                i_ += 2;
                return Make(Tok::Sym, ":=", start);
            }
            size_t j = i_ + 1;
            // Testing with IsIdentPart instead of IsIdentStart is what admits numbered binds such
            // as ":1".
            if (j < s_.size() && (IsIdentPart(s_[j]))) {
                while (j < s_.size() && IsIdentPart(s_[j]))
                    ++j;
                std::string name(s_.substr(i_ + 1, j - i_ - 1));
                for (char& ch : name)
                    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                i_ = j;
                return Make(Tok::Bind, std::move(name), start);
            }
            ++i_;
            Fail(911, "invalid character");
        }
        if (c == '(') {
            // The outer-join marker: "(", "+", ")" with optional blanks or comments between them.
            size_t j = i_ + 1;
            SkipBlanks(j);
            if (j < s_.size() && s_[j] == '+') {
                size_t k = j + 1;
                SkipBlanks(k);
                if (k < s_.size() && s_[k] == ')') {
                    i_ = k + 1;
                    return Make(Tok::Mark, "(+)", start);
                }
            }
            ++i_;
            return Make(Tok::Sym, "(", start);
        }
        // Pairs are tried before single characters, otherwise "<=" would come out as "<" and "=".
        // "|", "!" and "^" are valid only inside a pair.
        static const char* const kTwo[] = {"||", "<>", "!=", "^=", "<=", ">=", "=>"};
        for (const char* two : kTwo) {
            if (c == two[0] && Peek(1) == two[1]) {
                i_ += 2;
                return Make(Tok::Sym, two, start);
            }
        }
        static const std::string_view kOne = "(),.;+-*/=<>@";
        if (kOne.find(c) != std::string_view::npos) {
            ++i_;
            return Make(Tok::Sym, std::string(1, c), start);
        }
        Fail(911, "invalid character");
    }

    // Gives NUL past the end. Tokenize has already refused NUL bytes, so this cannot be mistaken
    // for a byte of the text.
    char Peek(size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }

    // Expects i_ on the opening quote; `start` may lie one byte earlier, on an N prefix. An empty
    // literal gives a token with empty text.
    Token StringLiteral(size_t start)
    {
        std::string text;
        ++i_; // opening quote
        for (;;) {
            if (i_ >= s_.size()) Fail(1756, "quoted string not properly terminated");
            const char ch = s_[i_++];
            if (ch == '\'') {
                if (i_ < s_.size() && s_[i_] == '\'') {
                    text += '\'';
                    ++i_;
                    continue;
                }
                break;
            }
            text += ch;
        }
        return Make(Tok::String, std::move(text), start);
    }

    // The four bracket characters close with their partner, any other delimiter with itself. The
    // text ends at the first closer directly followed by a quote, so q'[a]b]' yields "a]b".
    Token QuoteOperator(size_t start)
    {
        i_ += 2; // q'
        const char open = s_[i_++];
        char close = open;
        if (open == '[')
            close = ']';
        else if (open == '{')
            close = '}';
        else if (open == '(')
            close = ')';
        else if (open == '<')
            close = '>';
        for (size_t j = i_; j + 1 < s_.size(); ++j) {
            if (s_[j] == close && s_[j + 1] == '\'') {
                std::string text(s_.substr(i_, j - i_));
                i_ = j + 2;
                return Make(Tok::String, std::move(text), start);
            }
        }
        i_ = s_.size();
        Fail(1756, "quoted string not properly terminated");
    }

    Token NumberLiteral(size_t start)
    {
        while (i_ < s_.size() && IsDigit(s_[i_]))
            ++i_;
        // A dot followed by another dot is not part of the number, so "1..5" begins with the
        // number "1".
        if (i_ < s_.size() && s_[i_] == '.' && Peek(1) != '.') {
            ++i_;
            while (i_ < s_.size() && IsDigit(s_[i_]))
                ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            size_t j = i_ + 1;
            if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
            // The exponent is taken only if a digit follows: "1e3" is one number, while "1em" is
            // the number "1" and the identifier EM.
            if (j < s_.size() && IsDigit(s_[j])) {
                while (j < s_.size() && IsDigit(s_[j]))
                    ++j;
                i_ = j;
            }
        }
        std::string text(s_.substr(start, i_ - start));
        // SQLite reads neither "5." nor ".5" the same way everywhere: give both a digit.
        if (text.front() == '.') text.insert(text.begin(), '0');
        // "5." becomes "5" and ".5" has become "0.5"; the token's byte range still covers the
        // source spelling.
        if (text.back() == '.') text.pop_back();
        return Make(Tok::Number, std::move(text), start);
    }

    std::string_view s_;
    size_t i_ = 0;
};

} // namespace

std::vector<Token> Tokenize(std::string_view sql)
{
    // A NUL byte would end the text early wherever it travels as a C string.
    if (sql.find('\0') != std::string_view::npos) Fail(911, "invalid character");
    return Lexer(sql).Run();
}

} // namespace zorva::oracle
