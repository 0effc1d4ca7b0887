// ClassifyTokens: the second pass over a statement's tokens, run before parsing.
#pragma once

#include "sql/lex.h"

// The classification pass: upper-cases every word and gives it its keyword
// code or IDENTIFIER, and joins a number, a "." and a number into one number
// (a joined number longer than Lex::MaxTokenLength is a fault). Leaves the
// lexer rewound.
void ClassifyTokens(Lex& lex);
