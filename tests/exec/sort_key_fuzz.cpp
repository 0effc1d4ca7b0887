// Fuzz entry: arbitrary record bytes (as the file server hands them over) through
// the key images of every storage type, with and without date masks, sorted and
// compared. Input: 5 header bytes (type, length, sign placement, mask, flags),
// then records of `length` + 1 bytes (the column and its null indicator).
#include <cstdint>
#include <cstring>
#include <vector>

#include "exec/ord_criteria.h"
#include "exec/sort.h"

namespace {

const char* const kMasks[] = {nullptr, "YYYYMMDD", "YYMMDD", "YYYYEEE", "JJJJ", "DD/MM/YYYY"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    auto* criterion = new OrdCriteria;
    criterion->type = static_cast<DataType>(data[0] % 18); // 17: an invalid code
    criterion->length = data[1] % 48 + 1;
    criterion->sign = static_cast<SignType>(data[2] % 5);
    criterion->isSigned = criterion->sign != SIGN_NONE ? 1 : 0;
    if (const char* mask = kMasks[data[3] % 6])
        criterion->dateFormat = mask;
    criterion->descending = data[4] & 1;
    criterion->nullOffset = criterion->length;
    OrdCriteriaCopyList criteria;
    criteria.AddItem(criterion);

    const std::int32_t recordLength = criterion->length + 1;
    // A tiny budget when asked: the records then go through run files too.
    Sort sort(recordLength, &criteria, (data[4] & 2) != 0 ? 64 : 0);
    const std::uint8_t* records = data + 5;
    const std::size_t count = (size - 5) / static_cast<std::size_t>(recordLength);
    for (std::size_t i = 0; i < count && i < 64; ++i)
        if (sort.Write(records + i * static_cast<std::size_t>(recordLength)) != 0)
            return 0;
    std::vector<std::uint8_t> previous(static_cast<std::size_t>(recordLength));
    std::vector<std::uint8_t> current(static_cast<std::size_t>(recordLength));
    sort.SeekStart();
    bool first = true;
    while (sort.Read(current.data()) == 0) {
        // The order delivered is the order Compare defines.
        if (!first && sort.Compare(previous.data(), current.data()) > 0)
            __builtin_trap();
        previous.swap(current);
        first = false;
    }
    return 0;
}
