// The values of a result row as the client library hands them out: a column
// asked for by fetchBindCol and its value, and a column read by getAllData.
#pragma once

#include <cstdint>

#include "client/column_value.h"
#include "client/odbc_codes.h"

// One column requested by fetchBindCol.
struct BindColumn {
    std::uint16_t column = 0;
    std::int16_t cType = kSqlCChar;
    std::int32_t bufferLength = 0;
    bool operator==(const BindColumn&) const = default;
};

struct BoundValue {
    ColumnValue value;
    std::int32_t indicator = 0; // length, or negative for NULL
};

// One column of a row read by getAllData.
struct RowColumn {
    ColumnValue value;
    std::int32_t length = 0; // negative for NULL
    std::int32_t cType = 0;
    std::int32_t precision = 0;
    std::int32_t scale = 0;
};
