// A connection's batched read (X_fetch): many records of one file in key order
// per request, each read exactly as an I_next / J_previous without lock reads it.
#include "fileserver/session.h"

#include <algorithm>
#include <cstring>

namespace brindle {

Reply Session::fetch(std::int32_t handle, std::int32_t used, std::int16_t direction,
    std::int32_t count, std::int32_t budget, std::int32_t size, std::vector<std::uint8_t>& out)
{
    out.clear();
    Reply r;
    Handle* h = findIndexed(handle, r);
    if (!h)
        return r;
    if (h->mode == 2)
        return fail(kPermissionDenied);
    if ((direction != 0 && direction != 1) || count < 0 || budget < 1 || used < -1 ||
        (used >= 0 && std::size_t(used) >= h->fetched.size()))
        return fail(kBadArgument);
    if (size < 1)
        return fail(kBadRecordSize);
    if (used >= 0)
        h->cursor.restore(h->fetched[std::size_t(used)]);
    if (count == 0) {
        h->fetched.clear();
        return Reply {0, kOk, 0};
    }
    const Direction dir = direction == 0 ? Direction::Next : Direction::Previous;
    const std::size_t most = std::size_t(std::min(count, kFetchMaxRecords));
    const std::size_t bytes = std::size_t(std::min(budget, kFetchMaxBytes));
    StorageFile& file = *h->storage->file;
    // The marks of the last answer are overwritten in place: their key buffers
    // are reused, and the list is cut to this answer's length at the end.
    std::vector<Cursor::Mark>& marks = h->fetched;
    std::size_t marked = 0;
    auto mark = [&] {
        if (marked == marks.size())
            marks.emplace_back();
        h->cursor.markInto(marks[marked++]);
    };
    mark();
    std::int32_t records = 0;
    Status s = kOk;
    while (std::size_t(records) < most) {
        const FoundRecord* rec = nullptr;
        s = h->cursor.peek(file, dir, rec);
        if (s == kEndOfFile)
            h->cursor.hitEnd(dir);
        if (s != kOk)
            break;
        const std::size_t n = rec->data.size();
        if (n > std::size_t(size)) {
            s = kBadRecordSize; // the position stays, as for a refused read
            break;
        }
        if (records > 0 && out.size() + 4 + n > bytes)
            break;
        const std::span<const std::uint8_t> data = h->cursor.accept();
        const std::size_t at = out.size();
        out.resize(at + 4 + n);
        std::uint8_t* p = out.data() + at;
        p[0] = std::uint8_t(n >> 24);
        p[1] = std::uint8_t(n >> 16);
        p[2] = std::uint8_t(n >> 8);
        p[3] = std::uint8_t(n);
        if (n > 0)
            std::memcpy(p + 4, data.data(), n);
        mark();
        ++records;
    }
    marks.resize(marked);
    if (s != kOk)
        return Reply {records, s, file.lastCode()};
    return Reply {records, kOk, 0};
}

} // namespace brindle
