// The 12-byte GIOP 1.0 message header: writing it on a fresh message and
// checking the one received.
#pragma once

#include <cstdint>

struct Message;

enum GiopMsgType : int {
    GIOP_Request = 0,
    GIOP_Reply = 1,
    GIOP_CancelRequest = 2,
    GIOP_LocateRequest = 3,
    GIOP_LocateReply = 4,
    GIOP_CloseConnection = 5,
    GIOP_MessageError = 6,
};

inline constexpr std::int32_t kGiopHeaderSize = 12;
inline constexpr std::int32_t kGiopSizeOffset = 8;

struct GiopHeaderInfo {
    signed char major;
    signed char minor;
    int byteOrder;          // 1 little-endian, 0 big-endian
    int type;               // message type, sign-extended from its byte
    std::uint32_t bodySize; // bytes after the header
};

// Writes magic, version 1.0, the host byte order and type on a fresh message and
// reserves the size field. Returns the offset of the size field (8), or -1.
std::int32_t GiopHeader(Message* message, int type);
// Checks the 12 received bytes at the start of the message. Returns 1 and fills
// info (and the message's read order; position at offset 12) when valid, else 0.
int GiopCheckHeader(GiopHeaderInfo* info, Message* message);
// Patches the size field with the message length (up to the position) minus 12.
int GiopSetSize(Message* message);
