// Lex: the token list of one SQL text and a cursor over it.
//
// Constructed from text, the lexer scans it completely at once and owns the
// tokens (in text order); it then walks that list. Constructed over another
// TokenList it walks that list and owns nothing. Call order: construction,
// then any mix of GetToken / UngetToken / DeleteToken (and ClassifyTokens);
// destruction deletes the owned tokens.
//
// Scanning never fails outright; a text that cannot be a valid statement
// stops the scan at the first fault (an unterminated quoted string or date
// escape, a token longer than MaxTokenLength characters, an internal marker
// byte 1 to 5 in client text, a 0 byte inside a counted text). The tokens
// before the fault are kept; Fault() names it and FaultText() describes it,
// and the statement parser must report it as a syntax error before using the
// tokens.
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/typed_list.h"
#include "sql/token.h"

// Who wrote the text: a client (marker bytes 1 to 5 refused), or the engine
// itself when it assembles condition or view text (markers become tokens).
enum class LexSource : std::int32_t { Client, Internal };

enum class LexFault : std::int32_t {
    None,
    UnterminatedString,
    UnterminatedEscape,
    TokenTooLong,
    MarkerByte,
    NulByte,
};

class Lex : public PObject {
    P_CLASS_IDENTITY(Lex, PObject)

public:
    // Longest token text; a longer token is a fault.
    static constexpr std::int32_t MaxTokenLength = 255;

    // Scans the 0-terminated text (null reads as empty).
    explicit Lex(const char* text, LexSource source = LexSource::Client);
    // Scans `length` bytes of text; a 0 byte among them is a fault. A negative
    // length reads the text as 0-terminated.
    Lex(const char* text, std::int32_t length, LexSource source = LexSource::Client);
    // Walks `walked`, which must outlive the lexer; owns no tokens.
    explicit Lex(TokenList& walked);
    Lex(const Lex&) = delete;
    Lex& operator=(const Lex&) = delete;
    ~Lex() override;

    // The next token, or null at the end (the cursor then stays on the last
    // token). The first call after construction returns the first token.
    Token* GetToken();
    // Steps the cursor back and returns the token it lands on, so that the
    // next GetToken returns the token the cursor was on. On the first token it
    // returns null and rewinds: the next GetToken returns the first token.
    Token* UngetToken();
    // Removes the token under the cursor from the walked list; the next
    // GetToken returns the token that followed it. A token of the lexer's own
    // list is deleted and null is returned; a token of a walked foreign list
    // is only unlinked and returned to the caller, who then owns it.
    Token* DeleteToken();
    // The token under the cursor (null before the first GetToken).
    Token* CurrentToken() const;
    // Rewinds: the next GetToken returns the first token.
    void Rewind() { atStart = true; }

    TokenList& Walked() { return *walked; }
    bool OwnsTokens() const { return walked == &own; }

    LexFault Fault() const { return fault; }
    // A short description of the fault for a diagnostic, "" when none.
    const char* FaultText() const;
    // Byte offset in the text where the faulty token starts.
    std::int32_t FaultOffset() const { return faultOffset; }
    // Records a fault found after scanning (the first one is kept).
    void SetFault(LexFault kind, std::int32_t offset);

private:
    void scan(const unsigned char* text, std::int32_t length, LexSource source);

    TokenList own;
    TokenList* walked;
    bool atStart = true;
    LexFault fault = LexFault::None;
    std::int32_t faultOffset = 0;
};
