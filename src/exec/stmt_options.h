// StmtOptions: the statement options that shape a statement's fetches — the
// row limit, the rowset size and the number of the current row. The option
// functions of the ODBC layer (SQLSetStmtOption / SQLGetStmtOption) set and
// read them; the fetch code reads `maxRows` and `rowsetSize` and keeps
// `rowNumber` current. A plain value held by each statement.
#pragma once

#include <cstdint>

struct StmtOptions {
    // The largest rowset a statement takes. An extended fetch fills one
    // row-status element per row, so the size also bounds that array; a
    // larger request is lowered to this value with a warning.
    static constexpr std::uint32_t kMaxRowsetSize = 4096;

    std::uint32_t maxRows = 0;    // rows a result yields at most; 0 = no limit
    std::uint32_t rowsetSize = 1; // rows per extended fetch, 1 to kMaxRowsetSize
    std::uint32_t rowNumber = 0;  // number of the current row (1 = first), 0 = none
};
