// The GIOP 1.0 message header.
#include "rpc/giop_header.h"

#include <cstring>

#include "rpc/message.h"

std::int32_t GiopHeader(Message* m, int type)
{
    // Bytes 0 to 3 hold the magic, 4 and 5 the version 1.0, 6 the byte-order flag and 7 the
    // message type.
    if (!Message_putBytes(m, "GIOP", 4) || !Message_putByte(m, 1) || !Message_putByte(m, 0) ||
        !Message_putByte(m, static_cast<unsigned char>(m->nativeOrder)) ||
        !Message_putByte(m, static_cast<unsigned char>(type)))
        return -1;
    // Bytes 8 to 11 stay reserved for GiopSetSize to fill once the body is written.
    return Message_skipBytes(m, 4);
}

int GiopCheckHeader(GiopHeaderInfo* info, Message* m)
{
    if (m->capacity < kGiopHeaderSize)
        return 0;
    const unsigned char* h = m->start;
    if (std::memcmp(h, "GIOP", 4) != 0)
        return 0;
    const auto major = static_cast<signed char>(h[4]);
    const auto minor = static_cast<signed char>(h[5]);
    // Any major above 1 or minor above 0 is refused.
    if (major > 1 || minor > 0)
        return 0;
    info->major = major;
    info->minor = minor;
    info->byteOrder = h[6] != 0 ? 1 : 0;
    info->type = static_cast<signed char>(h[7]);
    // The read order is set before the size is read, so the size is decoded in the sender's order.
    m->readOrder = info->byteOrder;
    Message_seek(m, kGiopSizeOffset);
    std::uint32_t size = 0;
    Message_getLong(m, &size);
    info->bodySize = size;
    return 1;
}

int GiopSetSize(Message* m)
{
    const std::int32_t length = Message_offset(m);
    // With the position at offset 40 the stored body size is 40 - 12 = 28.
    if (length < kGiopHeaderSize)
        return 0;
    return Message_patchLong(
        m, kGiopSizeOffset, static_cast<std::uint32_t>(length - kGiopHeaderSize));
}
