// The tokenizer's cases, as a table: text → tokens.
#include "platform/core/Exceptions.h"
#include "platform/sqlite/OracleLexer.h"

#include <gtest/gtest.h>

namespace zorva::oracle {
namespace {

// Tokens written compactly: kind letter and text, e.g. "I:B S:. I:X M:(+)".
std::string Show(const std::vector<Token>& tokens)
{
    std::string out;
    for (const Token& t : tokens) {
        // The closing End token is left out, so a text without tokens shows as "", as the unclosed
        // comment in the cases below does.
        if (t.kind == Tok::End) break;
        if (!out.empty()) out += ' ';
        switch (t.kind) {
        case Tok::Ident:
            out += "I:";
            break;
        case Tok::QIdent:
            out += "Q:";
            break;
        case Tok::String:
            out += "S:";
            break;
        case Tok::Number:
            out += "N:";
            break;
        case Tok::Bind:
            out += "B:";
            break;
        case Tok::Mark:
            out += "M:";
            break;
        case Tok::Sym:
            out += "Y:";
            break;
        case Tok::End:
            break;
        }
        // This is the text the lexer stored, not the slice of source: .5 shows as N:0.5 and
        // :Empresa as B:EMPRESA.
        out += t.text;
    }
    return out;
}

struct LexCase {
    const char* text;
    const char* tokens;
};

TEST(OracleLexer, Cases)
{
    // A marker is one M token even with blanks or comments between its characters, while F(+1)
    // stays separate symbols because the plus is not followed by the closing parenthesis. Unquoted
    // names are uppercased in their ASCII letters only, so coração keeps its ç and ã; quoted names
    // keep their case.
    const LexCase cases[] = {
        {"B.X(+)", "I:B Y:. I:X M:(+)"},
        {"COL (+)", "I:COL M:(+)"},
        {"ALMOXARIFADO.CODIGO_ALMOXARIFADO(+ )", "I:ALMOXARIFADO Y:. I:CODIGO_ALMOXARIFADO M:(+)"},
        {"X( + )", "I:X M:(+)"},
        {"X(/* a */+ -- b\n)", "I:X M:(+)"},
        {"'a(+)b'", "S:a(+)b"},
        {"F(+1)", "I:F Y:( Y:+ N:1 Y:)"},
        {"x := 1", "I:X Y::= N:1"},
        {"'it''s'", "S:it's"},
        {"/*PRG# 1980*/ *", "Y:*"},
        {"SELECT /*+ hint */ 1 -- rest\n FROM dual", "I:SELECT N:1 I:FROM I:DUAL"},
        {"\"Razão Social\"", "Q:Razão Social"},
        {"razao_social \"Razão Social\"", "I:RAZAO_SOCIAL Q:Razão Social"},
        {":1", "B:1"},
        {":Empresa", "B:EMPRESA"},
        {":wordsearch ", "B:WORDSEARCH"},
        {".5 + 5. + 1e3 + 2.50", "N:0.5 Y:+ N:5 Y:+ N:1e3 Y:+ N:2.50"},
        {"a||b || 'c'", "I:A Y:|| I:B Y:|| S:c"},
        {"a<>b != c ^= d <= e >= f", "I:A Y:<> I:B Y:!= I:C Y:^= I:D Y:<= I:E Y:>= I:F"},
        {"nome apelido", "I:NOME I:APELIDO"},
        {"q'[it's]' N'x'", "S:it's S:x"},
        {"''", "S:"},
        {"SYS$X#Y", "I:SYS$X#Y"},
        {"coração", "I:CORAçãO"},
        {"/* never closed", ""},
        {"a; ", "I:A Y:;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Show(Tokenize(c.text)), c.tokens) << c.text;
}

TEST(OracleLexer, RemembersSourceRanges)
{
    // The two blanks put nvl at offset 8; end is one past its last letter, 8 + 3 = 11.
    const auto t = Tokenize("select  nvl(a, 'x')");
    // A fatal check, because t[1] below would read past the vector if there were too few tokens.
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[1].pos, 8u);
    EXPECT_EQ(t[1].end, 11u);
    EXPECT_EQ(t.back().kind, Tok::End);
}

TEST(OracleLexer, MalformedTextFailsWithOracleMessages)
{
    // An open quote is an error, unlike an open block comment. A colon needs its bind name
    // directly after it, so ": x" fails just as the stray "?" does.
    const std::pair<const char*, const char*> cases[] = {
        {"'abc", "ORA-01756: quoted string not properly terminated"},
        {"q'[abc", "ORA-01756: quoted string not properly terminated"},
        {"\"abc", "ORA-01740: missing double quote in identifier"},
        {"\"\"", "ORA-01741: illegal zero-length identifier"},
        {"a ? b", "ORA-00911: invalid character"},
        {": x", "ORA-00911: invalid character"},
    };
    for (const auto& [text, message] : cases) {
        try {
            Tokenize(text);
            // Reached only when Tokenize returns normally; the failure is recorded and the loop
            // goes on to the next text.
            ADD_FAILURE() << "no error for " << text;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), message) << text;
        }
    }
}

} // namespace
} // namespace zorva::oracle
