// Token: one lexical token of an SQL text, its characters and its code.
#pragma once

#include "base/pobject.h"
#include "base/pstring.h"
#include "sql/toknum.h"

class Token : public PObject {
    P_CLASS_IDENTITY(Token, PObject)

public:
    // Copies the text.
    Token(toknum code_, const PString& text_) : text(text_), code(code_) { }
    Token(toknum code_, const char* text_, std::int32_t length) : code(code_)
    {
        text.puts(text_, length);
    }

    PString text;
    toknum code;
};
