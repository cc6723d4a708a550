// The tokenizer of the embedded engine's Oracle dialect: the first stage of the translation
// (lexer → parser → rewrites and printer → sqlite3_prepare, see OracleTranslator.h).
//
// It knows Oracle's lexical rules as the module's texts use them: string literals with doubled
// quotes ('it''s'), quoted identifiers kept exactly as written ("Razão Social"), both kinds of
// comment (/*PRG# 1980*/ and "-- ..."), bind variables (":empresa", ":1"; ":=" is an operator),
// numbers (".5", "1e3"), and the outer-join marker "(+)", which is one token also when blanks or
// comments stand between its three characters ("(+ )", "( + )"). Unquoted identifiers and bind
// names come out in capitals (ASCII letters only, as Oracle folds them). Every token remembers
// its byte range in the text, for error positions and for Oracle's column naming.
//
// Malformed text raises EDatabaseError with Oracle's message (an unterminated literal gives
// ORA-01756); the tokenizer never reads past the end of its input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::oracle {

enum class Tok {
    End,    // after the last token
    Ident,  // unquoted identifier or keyword, in capitals
    QIdent, // quoted identifier, without its quotes
    String, // string literal, without quotes and with '' undoubled
    Number, // numeric literal as written
    Bind,   // bind variable name without the colon, in capitals
    Mark,   // the outer-join marker (+)
    Sym,    // operator or punctuation: ( ) , . ; + - * / || = <> != ^= < > <= >= :=
};

struct Token {
    Tok kind = Tok::End;
    std::string text;
    size_t pos = 0; // first byte in the source
    size_t end = 0; // one past the last byte

    bool Is(Tok k, std::string_view t) const { return kind == k && text == t; }
    bool IsSym(std::string_view t) const { return Is(Tok::Sym, t); }
    bool IsWord(std::string_view t) const { return Is(Tok::Ident, t); }
};

// The tokens of `sql`, always ending with one Tok::End token.
std::vector<Token> Tokenize(std::string_view sql);

} // namespace zorva::oracle
