// Fuzz entry: any bytes, as client text and as engine text, through the
// lexer and the classification pass; the cursor is walked both ways.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "sql/classify_tokens.h"
#include "sql/lex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    for (LexSource source : {LexSource::Client, LexSource::Internal}) {
        Lex lex(text, static_cast<std::int32_t>(size), source);
        ClassifyTokens(lex);
        std::int32_t n = 0;
        while (Token* t = lex.GetToken()) {
            if (t->text.length() > Lex::MaxTokenLength)
                __builtin_trap();
            if (++n % 3 == 0 && lex.UngetToken() != nullptr)
                lex.GetToken();
        }
    }
    return 0;
}
