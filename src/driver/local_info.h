// The driver's own answer to SQLGetInfo: the ODBC layer's information table,
// read without the server. Kept apart from the ODBC headers, whose macros
// carry the same names as the table's constants.
#pragma once

#include <cstdint>

namespace driver {

struct LocalInfo {
    std::int32_t result = 0;
    std::int32_t error = 0; // error number of the shared table, 0 when none
};

LocalInfo localInfo(std::uint16_t infoType, const char* dataSourceName, void* value,
    std::int16_t bufferLength, std::int16_t* stringLength);

} // namespace driver
