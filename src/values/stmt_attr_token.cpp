// StmtAttr: values made from literal tokens of the SQL lexer.
#include "sql/token.h"
#include "values/stmt_attr.h"

namespace {

// The text of a quoted string token between its quotes.
void unquoted(const Token& token, const char*& text, std::int32_t& length)
{
    text = token.text.gets();
    length = token.text.length();
    if (length > 0 && (text[0] == '\'' || text[0] == '"')) {
        const char quote = text[0];
        ++text;
        --length;
        if (length > 0 && text[length - 1] == quote)
            --length;
    }
}

} // namespace

Attribute ColumnOfToken(const Token& token)
{
    // A literal is named as written, a string without its quotes.
    Attribute column(token.text.gets());
    switch (token.code) {
    case K_NULL:
        column.digits = -1;
        column.length = -1;
        break;
    case NUMBER:
        column.setType(T_SQLDOUBLE, 0, 0);
        column.length = 8;
        break;
    case QUOTED_STRING: {
        const char* text = nullptr;
        std::int32_t length = 0;
        unquoted(token, text, length);
        PString name;
        name.puts(text, length);
        column.setName(name.gets());
        column.setType(T_CHAR, length, 0);
        column.digits = length;
        column.length = length + 1;
        break;
    }
    case DATE_ESCAPE:
        column.setType(T_CHAR, 17, 0);
        column.digits = 17;
        column.length = 18;
        column.setDateFmt("YYYYMMDDHHNNSSTTT");
        break;
    default: // "?" and anything else: a value of a type not known yet
        break;
    }
    return column;
}

StmtAttr::StmtAttr(DataBase* db, const Token& token, std::int32_t kind_)
    : StmtAttr(db, ColumnOfToken(token), kind_)
{
    // Markers and NULL have no type yet and hold NULL.
    if (column->type != T_UNKNOWN)
        FromToken(token);
}

std::int32_t StmtAttr::FromToken(const Token& token)
{
    return FromLiteral(token.code, token.text.gets(), token.text.length());
}
