// The special length and indicator values of ODBC buffers.
#pragma once

#include <cstdint>

enum : std::int32_t {
    SQL_NULL_DATA = -1,
    SQL_DATA_AT_EXEC = -2,
    SQL_NTS = -3,
};
