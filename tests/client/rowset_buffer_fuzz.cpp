// Fuzz entry: arbitrary bytes as a compact rowset. The first octet gives the
// column count asked for (0-15), the second the row count; the rest is the
// rowset. Whatever arrives, taking it must neither crash nor read out of
// bounds, and every value of a rowset taken must read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/rowset_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t columns = data[0] & 0x0F;
    const std::size_t rows = data[1];
    RowsetBuffer rowset;
    std::string error;
    if (!rowset.take(data + 2, size - 2, columns, rows, error))
        return 0;
    for (std::size_t r = 0; r < rowset.rows(); ++r)
        for (std::size_t c = 0; c < rowset.columns(); ++c)
            (void)rowset.value(r, c).toText();
    return 0;
}
