// Message: the growable, zero-filled CDR buffer every GIOP message is built and
// read in, with the CDR primitives (alignment counted from the message start,
// byte swapping on read) and the wire forms of strings and octet sequences.
//
// Call order: Message_new, then writes (put*) or Message_getBuffer + reads (get*),
// then Message_delete. All primitives return 1 on success and 0 on failure; a
// failed primitive leaves the position unchanged. Reads never grow the buffer and
// never read past its capacity; bytes past the received data read as zero.
#pragma once

#include <cstddef>
#include <cstdint>

struct Principal;

inline constexpr std::int32_t kMessageInitialCapacity = 1430;
// Upper bound for the capacity of one message; growth beyond it fails.
inline constexpr std::int32_t kMessageMaxCapacity = 1 << 30;

struct Message {
    unsigned char* base;   // the allocation (owned)
    unsigned char* start;  // first byte of the message, 16-aligned
    std::int32_t capacity; // usable bytes from start
    std::int32_t avail;    // bytes from pos to the end of the capacity
    unsigned char* pos;    // next byte to read or write
    int readOrder;         // byte order of the data read: 1 little-endian, 0 big-endian
    int nativeOrder;       // byte order of this host
    std::int32_t reserved; // bytes allocated after start; capacity never exceeds it
};

// A new message of capacity 1430, all zero; null when memory is exhausted. It
// may be one this thread gave back to Message_delete, made new.
Message* Message_new();
// Frees the buffer and the record, or keeps a few small ones for this thread's
// next Message_new; null is ignored. The message is not to be used afterwards.
void Message_delete(Message* message);
// Grows the capacity by max(n, 1430); keeps content and position, zeroes the rest.
int Message_grow(Message* message, std::int32_t n);
// Reserves n bytes at the position (growing when needed) and moves past them.
// Returns their offset from start, or -1 when the buffer cannot grow.
std::int32_t Message_skipBytes(Message* message, std::int32_t n);
// Moves past n bytes that must already lie within the capacity (reading side).
// Returns their offset from start, or -1 when fewer than n bytes remain.
std::int32_t Message_takeBytes(Message* message, std::int32_t n);
// Makes the capacity at least n and sets the read byte order; returns start or null.
unsigned char* Message_getBuffer(Message* message, std::int32_t n, int order);

// Offset of the position from the start of the message.
std::int32_t Message_offset(const Message* message);
// Bytes between the position and the end of the capacity.
std::int32_t Message_remaining(const Message* message);
// Moves the position to an offset inside the capacity; 0 when out of range.
int Message_seek(Message* message, std::int32_t offset);
// Writes a 4-byte value in host order at an offset already written or reserved.
int Message_patchLong(Message* message, std::int32_t offset, std::uint32_t value);

int Message_putByte(Message* message, unsigned char value);
int Message_putBoolean(Message* message, int value);
int Message_putShort(Message* message, std::uint16_t value);
int Message_putLong(Message* message, std::uint32_t value);
int Message_putFloat(Message* message, float value);
int Message_putDouble(Message* message, double value);
// Length counting the NUL, then the characters and the NUL; null writes length 0.
int Message_putString(Message* message, const char* value);
// Length, then the bytes; null writes length 0.
int Message_putPrincipal(Message* message, const Principal* value);
// Raw bytes with no length and no alignment.
int Message_putBytes(Message* message, const void* bytes, std::uint32_t length);

// Every get primitive accepts a null destination and then only advances.
int Message_getByte(Message* message, unsigned char* value);
int Message_getBoolean(Message* message, int* value);
int Message_getShort(Message* message, std::uint16_t* value);
int Message_getLong(Message* message, std::uint32_t* value);
int Message_getDouble(Message* message, double* value);
// Reads a string. A length of 0 succeeds and leaves *value untouched. Otherwise
// *value receives a new NUL-terminated allocation (freed with std::free); the
// received bytes are copied as they are and a NUL is always added after them.
// Fails when the announced length runs past the capacity.
int Message_getString(Message* message, char** value);
// Reads a string into a caller's buffer of the given capacity (always
// NUL-terminated on success); fails when it does not fit. *length, when given,
// receives the number of bytes received. A length of 0 leaves the buffer alone.
int Message_getStringInto(
    Message* message, char* buffer, std::uint32_t capacity, std::uint32_t* length);
// Reads an octet sequence. With allocate, *value receives a new Principal (its
// data freed with std::free, record with Principal_delete). Without, the bytes go
// into the data buffer of the existing *value whose length on entry is the
// buffer's capacity; its length becomes the received length. A received length
// above that capacity fails. Fails when the length runs past the capacity.
int Message_getPrincipal(Message* message, Principal** value, int allocate);
