// Helpers of the statement-level engine tests: a statement's newest
// diagnostic and its current row, as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "values/cfield.h"

namespace exectest {

// "SQLSTATE message" of the statement's newest diagnostic, which is taken off
// its queue; "" when there is none.
inline std::string StatementError(SqlParser& stmt)
{
    char state[6] = {};
    char message[512] = {};
    std::int32_t native = 0;
    std::int16_t length = 0;
    if (GetError(nullptr, nullptr, &stmt, state, &native, message, sizeof message, &length) != 0)
        return "";
    DelError(nullptr, nullptr, &stmt);
    return std::string(state) + " " + message;
}

// The current row, every column read as text (leading blanks dropped: binary
// numbers come padded; NULL as "NULL"), joined by '|'.
inline std::string RowText(SqlParser& stmt)
{
    std::int32_t columns = 0;
    stmt.GetColNum(columns);
    std::string row;
    for (std::int32_t c = 1; c <= columns; ++c) {
        char buffer[256] = {};
        std::int32_t length = 0;
        EXPECT_GE(stmt.GetData(c, SQL_C_CHAR, buffer, sizeof buffer, &length), 0);
        std::string text = length == SQL_NULL_DATA ? "NULL" : buffer;
        text.erase(0, text.find_first_not_of(' '));
        row += (c > 1 ? "|" : "") + text;
    }
    return row;
}

} // namespace exectest
