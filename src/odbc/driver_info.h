// SQLGetInfo: what the driver and the data source offer, by ODBC 2
// information type, and IsDriverReadOnly.
//
// The table and its buffer rules are in GetInfoValue, which needs no server
// state but the data-source name, so that a driver library on the client's
// side can answer from it without a round trip. SQLGetInfo adds the
// connection: the handle check, the diagnostics and the trace line. Neither
// is a served operation.
//
// Each information type has one value kind. The length of the value goes to
// *pcbInfoValue (when given) also when the value is cut: text its length,
// 16-bit numbers 2, 32-bit numbers 4.
//   - text (also the one-character answers "Y", "N", ...): copied with its
//     NUL when shorter than cbInfoValueMax; otherwise cbInfoValueMax - 1
//     characters and a NUL (nothing when cbInfoValueMax < 1), warning 2
//     "Data truncated column", 1;
//   - 16-bit and 32-bit numbers: written when cbInfoValueMax is at least 2 or
//     4, otherwise error 7 "Numeric value out of range", -1;
//   - SQL_ODBC_VER and SQL_DRIVER_HLIB: nothing written, 0;
//   - SQL_OJ_CAPABILITIES: written as 32 bits when cbInfoValueMax >= 4, as 16
//     bits when it is 2 or 3 (length 4 or 2), not at all below (length 4); 0.
// A null rgbInfoValue writes only the length and returns 0. An unknown type
// is error 26 "Invalid information type", -1.
#pragma once

#include <cstdint>

class PObject;

inline constexpr std::uint16_t SQL_DATA_SOURCE_NAME = 2;
inline constexpr std::uint16_t SQL_DBMS_NAME = 17;
inline constexpr std::uint16_t SQL_MAX_ROW_SIZE = 104;
inline constexpr std::uint16_t SQL_OJ_CAPABILITIES = 115;

// The result of reading one information type, and the error number to queue
// for it (0 when none).
struct InfoOutcome {
    std::int32_t result = 0;
    std::int32_t error = 0;
};

// The value of `fInfoType` by the rules above. `dataSourceName` is the text
// of SQL_DATA_SOURCE_NAME (null reads as empty).
InfoOutcome GetInfoValue(std::uint16_t fInfoType, const char* dataSourceName, void* rgbInfoValue,
    std::int16_t cbInfoValueMax, std::int16_t* pcbInfoValue);

// GetInfoValue for a DataBase (its data-source name), with the diagnostic
// queued on it; -2 for an absent handle or one of another class.
std::int32_t SQLGetInfo(PObject* hdbc, std::uint16_t fInfoType, void* rgbInfoValue,
    std::int16_t cbInfoValueMax, std::int16_t* pcbInfoValue);

// 0: the data sources are never read-only as a whole.
std::int32_t IsDriverReadOnly();
