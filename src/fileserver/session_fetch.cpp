// A connection's batched read (X_fetch): many records of one file in key order
// per request, each read exactly as an I_next / J_previous without lock reads it.
#include "fileserver/session.h"

#include <algorithm>

namespace brindle {

namespace {

void putLength(std::vector<std::uint8_t>& out, std::size_t n)
{
    out.push_back(std::uint8_t(n >> 24));
    out.push_back(std::uint8_t(n >> 16));
    out.push_back(std::uint8_t(n >> 8));
    out.push_back(std::uint8_t(n));
}

} // namespace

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
    h->fetched.clear();
    if (count == 0)
        return Reply {0, kOk, 0};
    const Direction dir = direction == 0 ? Direction::Next : Direction::Previous;
    const std::size_t most = std::size_t(std::min(count, kFetchMaxRecords));
    const std::size_t bytes = std::size_t(std::min(budget, kFetchMaxBytes));
    StorageFile& file = *h->storage->file;
    h->fetched.push_back(h->cursor.mark());
    std::int32_t records = 0;
    Status s = kOk;
    while (std::size_t(records) < most) {
        const FoundRecord* rec = nullptr;
        s = h->cursor.peek(file, dir, rec);
        if (s == kEndOfFile)
            h->cursor.hitEnd(dir);
        if (s != kOk)
            break;
        if (rec->data.size() > std::size_t(size)) {
            s = kBadRecordSize; // the position stays, as for a refused read
            break;
        }
        if (records > 0 && out.size() + 4 + rec->data.size() > bytes)
            break;
        std::vector<std::uint8_t> data = h->cursor.accept();
        putLength(out, data.size());
        out.insert(out.end(), data.begin(), data.end());
        h->fetched.push_back(h->cursor.mark());
        ++records;
    }
    if (s != kOk)
        return Reply {records, s, file.lastCode()};
    return Reply {records, kOk, 0};
}

} // namespace brindle
