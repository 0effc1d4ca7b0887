// The scanner of SQL text into tokens, and the cursor over a token list.
#include "sql/lex.h"

#include <cstring>

namespace {

// Every byte above 0x40 except the braces joins a word: letters, '_', '[', '`', '|', '~' and all
// bytes 0x80..0xFF; '@' and digits do not start one.
bool isWordByte(unsigned char c)
{
    return c > 0x40 && c != '{' && c != '}';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

unsigned char lowerOf(unsigned char c)
{
    // ASCII only; lets the escape keywords below match in either case.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

// The length is clamped to 0x7fffffff bytes; tokens go into own, which the cursor then walks.
Lex::Lex(const char* text, LexSource source) : walked(&own)
{
    if (text != nullptr) {
        std::size_t n = std::strlen(text);
        scan(reinterpret_cast<const unsigned char*>(text),
            n > 0x7fffffff ? 0x7fffffff : static_cast<std::int32_t>(n), source);
    }
}

Lex::Lex(const char* text, std::int32_t length, LexSource source) : walked(&own)
{
    if (text == nullptr)
        return;
    if (length < 0) {
        std::size_t n = std::strlen(text);
        length = n > 0x7fffffff ? 0x7fffffff : static_cast<std::int32_t>(n);
    }
    scan(reinterpret_cast<const unsigned char*>(text), length, source);
}

// Walks the caller's list; own stays empty, so the destructor frees nothing of that list.
Lex::Lex(TokenList& walked_) : walked(&walked_) { }

Lex::~Lex()
{
    // The tokens held in own are deleted here before the list is emptied.
    for (PListItem* node = own.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    own.RemoveAll();
}

void Lex::SetFault(LexFault kind, std::int32_t offset)
{
    // The first fault wins: a later one, such as TokenTooLong set by ClassifyTokens after a scan
    // fault, keeps the earlier kind and offset.
    if (fault != LexFault::None)
        return;
    fault = kind;
    faultOffset = offset;
}

const char* Lex::FaultText() const
{
    switch (fault) {
    case LexFault::None: return "";
    case LexFault::UnterminatedString: return "Unterminated string literal";
    case LexFault::UnterminatedEscape: return "Unterminated escape clause";
    case LexFault::TokenTooLong: return "Token longer than 255 characters";
    case LexFault::MarkerByte: return "Invalid control character in statement";
    case LexFault::NulByte: return "Invalid 0 byte in statement";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

void Lex::scan(const unsigned char* text, std::int32_t length, LexSource source)
{
    const char* chars = reinterpret_cast<const char*>(text);
    // Work area of the token being assembled (quoted strings drop doubled quotes).
    char work[MaxTokenLength + 1];
    // Counts "{oj" and "{fn" openers whose closing brace is still to be dropped: "{fn UCASE(x)}"
    // yields UCASE ( x ) with no braces.
    std::int32_t pendingBraces = 0;
    std::int32_t i = 0;
    auto add = [&](toknum code, const char* from, std::int32_t n) {
        own.AddItem(new Token(code, from, n));
    };
    while (i < length) {
        unsigned char c = text[i];
        std::int32_t start = i;
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == 0) {
            SetFault(LexFault::NulByte, i);
            return;
        }
        // Bytes 1..5 are rejected only in client text; other sources may carry them.
        if (c >= 1 && c <= 5 && source == LexSource::Client) {
            SetFault(LexFault::MarkerByte, i);
            return;
        }
        if (c == '"' || c == '\'') {
            std::int32_t n = 0;
            work[n++] = static_cast<char>(c);
            ++i;
            bool closed = false;
            while (i < length) {
                unsigned char d = text[i];
                if (d == 0) {
                    SetFault(LexFault::NulByte, i);
                    return;
                }
                // The token keeps both delimiting quotes and one quote per doubled pair: 'a''b' is
                // stored as the five bytes 'a'b'.
                if (d == c && i + 1 < length && text[i + 1] == c) {
                    i += 2; // a doubled quote stands for one
                } else {
                    ++i;
                    closed = d == c;
                }
                // Checked before each store, so a quoted token, its quotes included, is at most
                // MaxTokenLength bytes.
                if (n >= MaxTokenLength) {
                    SetFault(LexFault::TokenTooLong, start);
                    return;
                }
                work[n++] = static_cast<char>(d);
                if (closed)
                    break;
            }
            // The text ended before the closing quote; the fault points at the opening quote.
            if (!closed) {
                SetFault(LexFault::UnterminatedString, start);
                return;
            }
            add(QUOTED_STRING, work, n);
            continue;
        }
        if (c == '!' || c == '<' || c == '>') {
            // Past the end d is 0, so a trailing '<' stays a one-byte token.
            unsigned char d = i + 1 < length ? text[i + 1] : 0;
            toknum code = static_cast<toknum>(c);
            if (d == '=')
                code = c == '!' ? NOT_EQUAL : c == '<' ? LESS_EQUAL : GREATER_EQUAL;
            else if (c == '<' && d == '>')
                code = NOT_EQUAL;
            // Two bytes when a two-byte operator was recognized, for example "<>" as NOT_EQUAL;
            // "!<" gives '!' alone.
            std::int32_t n = code == static_cast<toknum>(c) ? 1 : 2;
            add(code, chars + i, n);
            i += n;
            continue;
        }
        if (isDigit(c) || isWordByte(c)) {
            toknum code = isDigit(c) ? NUMBER : WORD;
            while (i < length && isDigit(text[i]))
                ++i;
            // A digit run followed by a word byte becomes a word, so "2nd" and "1e5" are WORDs.
            if (code == NUMBER && i < length && isWordByte(text[i]))
                code = WORD;
            if (code == WORD) {
                while (i < length && (isDigit(text[i]) || isWordByte(text[i])))
                    ++i;
            } else {
                // Numbers take dots greedily: "3.14" and even "1.2.3" are one NUMBER, while "3 .
                // 14" stays three tokens for ClassifyTokens to join.
                while (i < length && (isDigit(text[i]) || text[i] == '.'))
                    ++i;
            }
            // Checked once the whole run has been read; the fault points at the token's first
            // byte.
            if (i - start > MaxTokenLength) {
                SetFault(LexFault::TokenTooLong, start);
                return;
            }
            add(code, chars + start, i - start);
            continue;
        }
        if (c == '{') {
            // Blanks after the brace are skipped before the keyword test, so "{ ts ...}" is still
            // an escape.
            std::int32_t j = i + 1;
            while (j < length && isBlank(text[j]))
                ++j;
            unsigned char a = j < length ? lowerOf(text[j]) : 0;
            unsigned char b = j + 1 < length ? lowerOf(text[j + 1]) : 0;
            // Only the first letter is tested for 'd', so any word starting with d opens an
            // escape. The token runs from the keyword through the closing brace, without the '{'.
            if (a == 'd' || (a == 't' && b == 's')) {
                std::int32_t end = j;
                // The closing brace is searched for without regard to quotes, so a '}' inside a
                // literal ends the escape.
                while (end < length && text[end] != '}' && text[end] != 0)
                    ++end;
                if (end < length && text[end] == 0) {
                    SetFault(LexFault::NulByte, end);
                    return;
                }
                if (end >= length) {
                    SetFault(LexFault::UnterminatedEscape, start);
                    return;
                }
                if (end + 1 - j > MaxTokenLength) {
                    SetFault(LexFault::TokenTooLong, start);
                    return;
                }
                add(DATE_ESCAPE, chars + j, end + 1 - j);
                i = end + 1;
            } else if ((a == 'o' && b == 'j') || (a == 'f' && b == 'n')) {
                ++pendingBraces;
                // The brace and both keyword letters are dropped and scanning resumes right after
                // them.
                i = j + 2;
            } else {
                // Any other '{' is a plain token; i = j also skips the blanks after it.
                add(static_cast<toknum>('{'), "{", 1);
                i = j;
            }
            continue;
        }
        // A '}' is dropped only while an oj/fn opener is pending; an extra one stays a token.
        if (c == '}' && pendingBraces > 0) {
            --pendingBraces;
            ++i;
            continue;
        }
        add(static_cast<toknum>(c), chars + i, 1);
        ++i;
    }
}

Token* Lex::GetToken()
{
    // atStart marks the cursor before the first token, so the first call yields the list's first
    // token.
    if (atStart) {
        atStart = false;
        return walked->GetFirst();
    }
    return walked->GetNext();
}

Token* Lex::UngetToken()
{
    if (atStart)
        return nullptr;
    Token* previous = walked->GetPrevious();
    // Stepping back from the first token returns the cursor to the start, so the next GetToken
    // yields that first token again.
    if (previous == nullptr)
        atStart = true;
    return previous;
}

Token* Lex::CurrentToken() const
{
    return atStart ? nullptr : walked->GetCurrent();
}

Token* Lex::DeleteToken()
{
    PListItem* node = atStart ? nullptr : walked->CurrentItem();
    if (node == nullptr)
        return nullptr;
    // After deleting the first token the cursor returns to the start; after a middle one it steps
    // back, so GetToken next yields the token that followed. ClassifyTokens relies on this:
    // deleting the second number lands on the dot, and deleting the dot lands on the first number.
    bool wasFirst = node->previous == nullptr;
    bool wasLast = node->next == nullptr;
    Token* token = walked->GetCurrent();
    walked->DeleteCurrent();
    if (wasFirst)
        atStart = true;
    else if (!wasLast)
        walked->GetPrevious();
    // When OwnsTokens() holds, the token is freed here and null returned; otherwise it is handed
    // back for the caller to free.
    if (OwnsTokens()) {
        delete token;
        return nullptr;
    }
    return token;
}
