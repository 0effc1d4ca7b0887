// The keyword table and its bisection.
#include "sql/sql_word.h"

#include <cstring>

// Bisection in FindResKey only works while the rows stay sorted by strcmp byte order, so a prefix
// comes before its longer forms (CURRENT_TIMESTAMP before CURRENT_TIMESTAMP_28, LOG before LOG10).
// A new keyword must go at its byte-order place, and SqlWordCount must be raised with it. A row
// out of order is not reported: lookups of nearby words simply return IDENTIFIER. The match is
// case-sensitive, so a lower-case word never matches.
const SqlWordRow SqlWord[SqlWordCount] = {
    {"ABS", K_ABS},
    {"ACOS", K_ACOS},
    {"ALL", K_ALL},
    {"ALTER", K_ALTER},
    {"AND", K_AND},
    {"AS", K_AS},
    {"ASC", K_ASC},
    {"ASCII", K_ASCII},
    {"ASIN", K_ASIN},
    {"ATAN", K_ATAN},
    {"AVG", K_AVG},
    {"BETWEEN", K_BETWEEN},
    {"BLOB", K_BLOB},
    {"BY", K_BY},
    {"CALL", K_CALL},
    {"CEILING", K_CEILING},
    {"CHAR", K_CHAR},
    {"CHECK", K_CHECK},
    {"CLOB", K_CLOB},
    {"CONCAT", K_CONCAT},
    {"CONVERT", K_CONVERT},
    {"COS", K_COS},
    {"COT", K_COT},
    {"COUNT", K_COUNT},
    {"CREATE", K_CREATE},
    {"CURRENT_TIMESTAMP", K_CURRENT_TIMESTAMP},
    {"CURRENT_TIMESTAMP_28", K_CURRENT_TIMESTAMP_28},
    {"DATE", K_DATE},
    {"DEFAULT", K_DEFAULT},
    {"DELETE", K_DELETE},
    {"DESC", K_DESC},
    {"DISTINCT", K_DISTINCT},
    {"DOUBLE", K_DOUBLE},
    {"DROP", K_DROP},
    {"EXISTS", K_EXISTS},
    {"EXP", K_EXP},
    {"FILLER", K_FILLER},
    {"FLOOR", K_FLOOR},
    {"FOR", K_FOR},
    {"FOREIGN", K_FOREIGN},
    {"FROM", K_FROM},
    {"FULL", K_FULL},
    {"GRANT", K_GRANT},
    {"GROUP", K_GROUP},
    {"HAVING", K_HAVING},
    {"IN", K_IN},
    {"INDEX", K_INDEX},
    {"INNER", K_INNER},
    {"INSERT", K_INSERT},
    {"INT", K_INT},
    {"INTEGER", K_INTEGER},
    {"INTO", K_INTO},
    {"IS", K_IS},
    {"JOIN", K_JOIN},
    {"KEY", K_KEY},
    {"LCASE", K_LCASE},
    {"LEFT", K_LEFT},
    {"LENGTH", K_LENGTH},
    {"LIKE", K_LIKE},
    {"LOCATE", K_LOCATE},
    {"LOG", K_LOG},
    {"LOG10", K_LOG10},
    {"LOWER", K_LOWER},
    {"LTRIM", K_LTRIM},
    {"MAX", K_MAX},
    {"MIN", K_MIN},
    {"NOT", K_NOT},
    {"NULL", K_NULL},
    {"NUMERIC", K_NUMERIC},
    {"ON", K_ON},
    {"OR", K_OR},
    {"ORDER", K_ORDER},
    {"OUTER", K_OUTER},
    {"PRIMARY", K_PRIMARY},
    {"REAL", K_REAL},
    {"REFERENCES", K_REFERENCES},
    {"REVOKE", K_REVOKE},
    {"RIGHT", K_RIGHT},
    {"ROUND", K_ROUND},
    {"RTRIM", K_RTRIM},
    {"SELECT", K_SELECT},
    {"SET", K_SET},
    {"SIGN", K_SIGN},
    {"SIN", K_SIN},
    {"SMALLINT", K_SMALLINT},
    {"SPACE", K_SPACE},
    {"SQRT", K_SQRT},
    {"SUBSTRING", K_SUBSTRING},
    {"SUM", K_SUM},
    {"TABLE", K_TABLE},
    {"TAN", K_TAN},
    {"TIME", K_TIME},
    {"TIMESTAMP", K_TIMESTAMP},
    {"TRUNCATE", K_TRUNCATE},
    {"UCASE", K_UCASE},
    {"UNION", K_UNION},
    {"UNIQUE", K_UNIQUE},
    {"UPDATE", K_UPDATE},
    {"UPPER", K_UPPER},
    {"VALUES", K_VALUES},
    {"VARCHAR", K_VARCHAR},
    {"VIEW", K_VIEW},
    {"WHERE", K_WHERE},
};

toknum FindResKey(const char* word)
{
    if (word == nullptr)
        return IDENTIFIER;
    // lower and upper bracket the rows still possible. lower becomes the last row found smaller
    // than the word; upper is the first row found larger.
    std::int32_t lower = 0;
    std::int32_t upper = SqlWordCount;
    std::int32_t probe = SqlWordCount / 2;
    for (;;) {
        int order = std::strcmp(word, SqlWord[probe].word);
        if (order == 0)
            return SqlWord[probe].code;
        if (order > 0)
            lower = probe;
        else
            upper = probe;
        std::int32_t next = lower + (upper - lower) / 2;
        // When lower and upper are adjacent and lower was already probed, the midpoint repeats the
        // probe, so no row is left. For example, "ZZZ" probes 51, 77, 90, 96, 99, 101 and 102,
        // then gets 102 again and returns IDENTIFIER.
        if (next == probe)
            return IDENTIFIER;
        probe = next;
    }
}
