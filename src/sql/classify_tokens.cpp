// The classification pass over a lexer's tokens: keywords, identifiers and
// numbers written with blanks around their decimal point.
#include "sql/classify_tokens.h"

#include "sql/sql_word.h"

void ClassifyTokens(Lex& lex)
{
    lex.Rewind();
    Token* previous = nullptr;
    for (Token* token = lex.GetToken(); token != nullptr; token = lex.GetToken()) {
        if (token->code == WORD) {
            token->text.toUpper();
            token->code = FindResKey(token->text.gets());
        } else if (token->code == '.' && previous != nullptr && previous->code == NUMBER) {
            Token* next = lex.GetToken();
            if (next != nullptr && next->code == NUMBER) {
                PString joined = previous->text + "." + next->text;
                if (joined.length() > Lex::MaxTokenLength)
                    lex.SetFault(LexFault::TokenTooLong, 0);
                previous->text = joined;
                // Delete the second number, then the dot the cursor falls back on.
                Token* droppedNumber = lex.DeleteToken();
                Token* droppedDot = lex.DeleteToken();
                delete droppedNumber;
                delete droppedDot;
                continue;
            }
            if (next != nullptr)
                lex.UngetToken();
        }
        previous = token;
    }
    lex.Rewind();
}
