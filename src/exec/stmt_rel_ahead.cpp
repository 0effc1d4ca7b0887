// StmtRelAhead: batches of records from the file server, handed out one by one.
#include "exec/stmt_rel_ahead.h"

#include <algorithm>
#include <cstring>

#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"

namespace {

constexpr std::int32_t kEndOfData = 110;

} // namespace

void StmtRelAhead::Reset()
{
    active = false;
    resume = false;
    records = used = terminal = 0;
    nextBatch = kFirstBatch;
}

void StmtRelAhead::KeepOver(std::uint32_t before, std::uint32_t after)
{
    if (active && writes == before && after - before == 1)
        writes = after;
}

void StmtRelAhead::Abandon()
{
    if (!active)
        return;
    active = false;
    // The server stands after the whole batch (or after the read that ended
    // it): unless every record and that status went out, it must go back.
    if (used < records || terminal != 0) {
        resume = true;
        resumeAt = used;
    }
}

bool StmtRelAhead::Settle(tRfmFile* file)
{
    Abandon();
    if (!resume)
        return true;
    resume = false;
    std::uint8_t none[4];
    std::int32_t length = 0;
    rfm_fetch(file, resumeAt, 0, 0, 1, 1, none, sizeof none, &length);
    return rfm_errno(file) == 0;
}

std::int32_t StmtRelAhead::Load(tRfmFile* file, bool forwards, std::uint8_t* buffer,
    std::int32_t length, std::int32_t most, std::int32_t& got)
{
    got = 0;
    const tRfmConn* conn = rfm_conn(file);
    if (active && (forwardsBatch != forwards || (conn != nullptr && conn->writes != writes))) {
        Abandon();
        nextBatch = 1; // reading and writing in turn: ask for little, then more
    }
    if (active && used < records) {
        const unsigned char* record = nullptr;
        std::int32_t n = 0;
        rfm_fetch_record(reply.data(), replyLength, &offset, &record, &n);
        std::memcpy(buffer, record, static_cast<std::size_t>(std::min(n, length)));
        ++used;
        got = n;
        return 0;
    }
    if (active) {
        // Every record went out: now the status the server met after them.
        active = false;
        const std::int32_t status = terminal;
        terminal = 0;
        if (status != 0)
            return status;
    }
    const std::int32_t count = std::max(1, std::min(nextBatch, most));
    const std::int32_t perRecord = length + 4;
    const std::int32_t budget = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(count) * perRecord, perRecord, std::max(kMaxBudget, perRecord)));
    const std::int32_t capacity = std::max(budget, perRecord);
    if (reply.size() < static_cast<std::size_t>(capacity))
        reply.resize(static_cast<std::size_t>(capacity));
    const std::int32_t n = rfm_fetch(file, resume ? resumeAt : -1, forwards ? 0 : 1, count, budget,
        length, reply.data(), capacity, &replyLength);
    resume = false;
    const std::int32_t status = rfm_errno(file);
    if (n <= 0)
        return status != 0 ? status : kEndOfData;
    active = true;
    forwardsBatch = forwards;
    writes = conn != nullptr ? conn->writes : 0;
    records = n;
    used = 0;
    offset = 0;
    terminal = status;
    nextBatch = std::min(nextBatch * 2, std::max(most, 1));
    return Load(file, forwards, buffer, length, most, got);
}
