// Message: the CDR buffer and its primitives.
#include "rpc/message.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rpc/type_codes.h"

namespace {

// Returns 1 when the low byte is stored first (little-endian), which matches the GIOP byte-order
// flag value for little-endian data.
int hostOrder()
{
    const std::uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? 1 : 0;
}

// Alignment is counted from `start`. For example, offset 5 with alignment 4 gives (4 - 1) % 4 = 3
// bytes of padding, moving to offset 8; offset 8 needs 0.
std::int32_t paddingFor(const Message* m, std::int32_t alignment)
{
    const std::int32_t offset = Message_offset(m);
    return (alignment - offset % alignment) % alignment;
}

// Makes room for padding + size bytes at the position (writing side).
unsigned char* reserveAligned(Message* m, std::int32_t alignment, std::int32_t size)
{
    // Grows by exactly the shortfall, which `Message_grow` raises to at least
    // `kMessageInitialCapacity`. Padding bytes are zeroed so the encoding does not depend on
    // earlier contents.
    const std::int32_t pad = paddingFor(m, alignment);
    if (m->avail < pad + size && !Message_grow(m, pad + size - m->avail))
        return nullptr;
    std::memset(m->pos, 0, static_cast<std::size_t>(pad));
    unsigned char* at = m->pos + pad;
    m->pos = at + size;
    m->avail -= pad + size;
    return at;
}

// Steps over padding + size bytes at the position (reading side); never grows.
const unsigned char* takeAligned(Message* m, std::int32_t alignment, std::int32_t size)
{
    // On a short buffer it returns null and leaves the position where it was.
    const std::int32_t pad = paddingFor(m, alignment);
    if (m->avail < pad + size)
        return nullptr;
    const unsigned char* at = m->pos + pad;
    m->pos += pad + size;
    m->avail -= pad + size;
    return at;
}

// Bytes are reversed when the data's order differs from the host's. Big-endian 00 00 01 02 read on
// a little-endian host gives 0x0102.
void readSwapped(const Message* m, const unsigned char* at, void* out, std::size_t size)
{
    auto* dst = static_cast<unsigned char*>(out);
    if (m->readOrder == m->nativeOrder) {
        std::memcpy(dst, at, size);
    } else {
        for (std::size_t i = 0; i < size; ++i)
            dst[i] = at[size - 1 - i];
    }
}

// Each scalar is aligned to its own size (2 for a short, 4 for a long or float, 8 for a double)
// and its bytes are copied in host order.
int putScalar(Message* m, const void* value, std::int32_t size)
{
    unsigned char* at = reserveAligned(m, size, size);
    if (at == nullptr)
        return 0;
    std::memcpy(at, value, static_cast<std::size_t>(size));
    return 1;
}

// A null destination only steps over the value, which is how the service contexts are skipped.
int getScalar(Message* m, void* value, std::int32_t size)
{
    const unsigned char* at = takeAligned(m, size, size);
    if (at == nullptr)
        return 0;
    if (value != nullptr)
        readSwapped(m, at, value, static_cast<std::size_t>(size));
    return 1;
}

// Messages given back on this thread, kept for its next Message_new: a request
// and its reply each take one, so recycling spares two allocations and their
// zeroing per call. Only messages whose allocation stays small are kept.
constexpr int kKeptMessages = 4;
// A message is cached only while its allocation is 64 KiB or less.
constexpr std::int32_t kKeptReserveMax = 64 * 1024;

struct KeptMessages {
    Message* kept[kKeptMessages] = {};
    int count = 0;
    // Set as the thread ends: a message given back later (by a destructor
    // that runs after this one) is freed at once.
    bool ended = false;
    ~KeptMessages()
    {
        for (int i = 0; i < count; ++i) {
            std::free(kept[i]->base);
            std::free(kept[i]);
        }
        count = 0;
        ended = true;
    }
};

// Each thread has its own cache, so no locking is needed.
thread_local KeptMessages keptMessages;

// A kept message made new: capacity kMessageInitialCapacity, host byte order,
// and all zero as far as its last capacity reached, so that the allocation
// holds zeros past the capacity as a new one does (a growth within the
// allocation counts on that).
Message* reuseKept()
{
    KeptMessages& k = keptMessages;
    if (k.count == 0)
        return nullptr;
    Message* m = k.kept[--k.count];
    // Capacity only grows while a message is in use, so its last value bounds every byte that was
    // written. The max also covers a capacity below the initial one.
    std::memset(
        m->start, 0, static_cast<std::size_t>(std::max(m->capacity, kMessageInitialCapacity)));
    m->capacity = kMessageInitialCapacity;
    m->avail = kMessageInitialCapacity;
    m->pos = m->start;
    // `Message_getBuffer` may have switched the read order; a recycled message reads in host order
    // again.
    m->readOrder = m->nativeOrder;
    return m;
}

} // namespace

Message* Message_new()
{
    if (Message* kept = reuseKept())
        return kept;
    auto* m = static_cast<Message*>(std::calloc(1, sizeof(Message)));
    if (m == nullptr)
        return nullptr;
    // The 15 spare bytes let `start` be moved to a 16-byte boundary wherever `calloc` puts `base`.
    // An address ending in 8 gives `start = base + 8`.
    m->base = static_cast<unsigned char*>(std::calloc(1, kMessageInitialCapacity + 15));
    if (m->base == nullptr) {
        std::free(m);
        return nullptr;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(m->base);
    m->start = m->base + ((16 - address % 16) % 16);
    m->capacity = kMessageInitialCapacity;
    m->reserved = kMessageInitialCapacity;
    m->avail = kMessageInitialCapacity;
    m->pos = m->start;
    m->readOrder = hostOrder();
    m->nativeOrder = hostOrder();
    return m;
}

void Message_delete(Message* message)
{
    if (message == nullptr)
        return;
    KeptMessages& k = keptMessages;
    // A message is cached only if the thread has not ended, fewer than four are kept and its
    // allocation is small; otherwise both blocks are freed.
    if (!k.ended && k.count < kKeptMessages && message->reserved <= kKeptReserveMax) {
        k.kept[k.count++] = message;
        return;
    }
    std::free(message->base);
    std::free(message);
}

// Each growth adds at least `kMessageInitialCapacity`. For a capacity C and n = 10, the new
// capacity is C + `kMessageInitialCapacity`. Past `kMessageMaxCapacity` it returns 0 and leaves
// the message unchanged.
int Message_grow(Message* m, std::int32_t n)
{
    const std::int64_t step = std::max<std::int64_t>(n, kMessageInitialCapacity);
    const std::int64_t wanted = static_cast<std::int64_t>(m->capacity) + step;
    if (wanted > kMessageMaxCapacity)
        return 0;
    const auto capacity = static_cast<std::int32_t>(wanted);
    const std::int32_t offset = Message_offset(m);
    if (capacity > m->reserved) {
        // The allocation at least doubles, so that a long run of small growths
        // copies each byte only a few times; the capacity itself grows as asked.
        const std::int64_t doubled =
            std::min<std::int64_t>(2 * static_cast<std::int64_t>(m->reserved), kMessageMaxCapacity);
        const auto reserved = static_cast<std::int32_t>(std::max<std::int64_t>(capacity, doubled));
        auto* base =
            static_cast<unsigned char*>(std::calloc(1, static_cast<std::size_t>(reserved) + 15));
        if (base == nullptr)
            return 0;
        const auto address = reinterpret_cast<std::uintptr_t>(base);
        unsigned char* start = base + ((16 - address % 16) % 16);
        // Only the bytes before the position are carried into the new allocation. The rest of it
        // starts as `calloc`'s zeros.
        std::memcpy(start, m->start, static_cast<std::size_t>(offset));
        std::free(m->base);
        m->base = base;
        m->start = start;
        m->reserved = reserved;
    } else {
        // Bytes past the position may have been written before a seek back.
        std::memset(m->start + offset, 0, static_cast<std::size_t>(m->capacity - offset));
    }
    // The offset is kept, so the position points at the same byte in the possibly moved buffer.
    m->capacity = capacity;
    m->pos = m->start + offset;
    m->avail = capacity - offset;
    return 1;
}

// Writing side: unaligned, and grows as needed. Returns the offset where the n bytes begin, or -1
// for a negative n or a failed growth.
std::int32_t Message_skipBytes(Message* m, std::int32_t n)
{
    if (n < 0)
        return -1;
    if (m->avail < n && !Message_grow(m, n - m->avail))
        return -1;
    const std::int32_t offset = Message_offset(m);
    m->pos += n;
    m->avail -= n;
    return offset;
}

// Reading side: never grows, and returns -1 when fewer than n bytes remain.
std::int32_t Message_takeBytes(Message* m, std::int32_t n)
{
    if (n < 0 || m->avail < n)
        return -1;
    const std::int32_t offset = Message_offset(m);
    m->pos += n;
    m->avail -= n;
    return offset;
}

// Grows the capacity to at least n without moving the position, and sets the byte order that later
// reads use.
unsigned char* Message_getBuffer(Message* m, std::int32_t n, int order)
{
    if (n > m->capacity && !Message_grow(m, n - m->capacity))
        return nullptr;
    m->readOrder = order;
    return m->start;
}

std::int32_t Message_offset(const Message* m)
{
    return static_cast<std::int32_t>(m->pos - m->start);
}

std::int32_t Message_remaining(const Message* m)
{
    return m->avail;
}

int Message_seek(Message* m, std::int32_t offset)
{
    // Offsets from 0 up to and including `capacity` are accepted; seeking to `capacity` leaves
    // nothing available.
    if (offset < 0 || offset > m->capacity)
        return 0;
    m->pos = m->start + offset;
    m->avail = m->capacity - offset;
    return 1;
}

// Writes four host-order bytes at an absolute offset without moving the position.
int Message_patchLong(Message* m, std::int32_t offset, std::uint32_t value)
{
    if (offset < 0 || offset > m->capacity - 4)
        return 0;
    std::memcpy(m->start + offset, &value, 4);
    return 1;
}

int Message_putByte(Message* m, unsigned char value)
{
    return putScalar(m, &value, 1);
}

int Message_putBoolean(Message* m, int value)
{
    // Only 1 is written as true; any other value, 2 for example, goes out as 0.
    return Message_putByte(m, value == 1 ? 1 : 0);
}

int Message_putShort(Message* m, std::uint16_t value)
{
    return putScalar(m, &value, 2);
}

int Message_putLong(Message* m, std::uint32_t value)
{
    return putScalar(m, &value, 4);
}

int Message_putFloat(Message* m, float value)
{
    return putScalar(m, &value, 4);
}

int Message_putDouble(Message* m, double value)
{
    return putScalar(m, &value, 8);
}

int Message_putBytes(Message* m, const void* bytes, std::uint32_t length)
{
    // The bound is checked before the cast to `int32_t`, so a huge length cannot turn negative.
    if (length > static_cast<std::uint32_t>(kMessageMaxCapacity))
        return 0;
    const std::int32_t at = Message_skipBytes(m, static_cast<std::int32_t>(length));
    if (at < 0)
        return 0;
    if (length > 0)
        std::memcpy(m->start + at, bytes, length);
    return 1;
}

int Message_putString(Message* m, const char* value)
{
    const std::int32_t saved = Message_offset(m);
    if (value == nullptr)
        return Message_putLong(m, 0);
    // The length counts the NUL: "abc" is written as the long 4 followed by 4 bytes. A null string
    // is written as length 0, with no bytes.
    const std::size_t length = std::strlen(value) + 1;
    if (length > static_cast<std::size_t>(kMessageMaxCapacity))
        return 0;
    if (!Message_putLong(m, static_cast<std::uint32_t>(length)))
        return 0;
    if (!Message_putBytes(m, value, static_cast<std::uint32_t>(length))) {
        // On failure the position returns to before the length, so the string is not left half
        // written.
        Message_seek(m, saved);
        return 0;
    }
    return 1;
}

int Message_putPrincipal(Message* m, const Principal* value)
{
    // A null principal, or one with no data, is sent as length 0.
    if (value == nullptr || value->data == nullptr)
        return Message_putLong(m, 0);
    const std::int32_t saved = Message_offset(m);
    if (!Message_putLong(m, value->length))
        return 0;
    if (!Message_putBytes(m, value->data, value->length)) {
        Message_seek(m, saved);
        return 0;
    }
    return 1;
}

int Message_getByte(Message* m, unsigned char* value)
{
    return getScalar(m, value, 1);
}

int Message_getBoolean(Message* m, int* value)
{
    unsigned char octet = 0;
    if (!getScalar(m, &octet, 1))
        return 0;
    // Only the octet 1 reads as true.
    if (value != nullptr)
        *value = octet == 1 ? 1 : 0;
    return 1;
}

int Message_getShort(Message* m, std::uint16_t* value)
{
    return getScalar(m, value, 2);
}

int Message_getLong(Message* m, std::uint32_t* value)
{
    return getScalar(m, value, 4);
}

int Message_getDouble(Message* m, double* value)
{
    return getScalar(m, value, 8);
}

int Message_getString(Message* m, char** value)
{
    const std::int32_t saved = Message_offset(m);
    std::uint32_t length = 0;
    if (!Message_getLong(m, &length))
        return 0;
    // A zero length returns success and leaves `*value` untouched, so callers must start it at
    // null.
    if (length == 0)
        return 1;
    if (length > static_cast<std::uint32_t>(m->avail)) {
        Message_seek(m, saved);
        return 0;
    }
    // The length was checked against `avail`, so this take cannot fail.
    const std::int32_t at = Message_takeBytes(m, static_cast<std::int32_t>(length));
    if (value == nullptr)
        return 1;
    // One extra byte guarantees a NUL even if the sender left it out. "abc\0" (length 4) becomes a
    // 5-byte copy.
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        Message_seek(m, saved);
        return 0;
    }
    std::memcpy(copy, m->start + at, length);
    copy[length] = '\0';
    *value = copy;
    return 1;
}

int Message_getStringInto(Message* m, char* buffer, std::uint32_t capacity, std::uint32_t* received)
{
    const std::int32_t saved = Message_offset(m);
    std::uint32_t length = 0;
    if (!Message_getLong(m, &length))
        return 0;
    // `*received` is set before any check, including on the failing paths below.
    if (received != nullptr)
        *received = length;
    if (length == 0)
        return 1;
    if (length > static_cast<std::uint32_t>(m->avail)) {
        Message_seek(m, saved);
        return 0;
    }
    const unsigned char* bytes = m->pos;
    // The sender's NUL is part of the length; room for one more is only needed
    // when the last received byte is not a NUL.
    const bool terminated = bytes[length - 1] == '\0';
    // "abc\0" (length 4) needs 4 bytes and "abc" (length 3) also needs 4. A null buffer, or one
    // that is too small, rewinds to before the length.
    const std::uint32_t needed = terminated ? length : length + 1;
    if (buffer == nullptr || needed > capacity) {
        Message_seek(m, saved);
        return 0;
    }
    Message_takeBytes(m, static_cast<std::int32_t>(length));
    std::memcpy(buffer, bytes, length);
    if (!terminated)
        buffer[length] = '\0';
    return 1;
}

// With a null `value` the bytes are skipped. Allocate mode copies them into a new `Principal`,
// whose data is null for length 0. Fill mode writes into `*value`, whose `length` on entry is the
// room available.
int Message_getPrincipal(Message* m, Principal** value, int allocate)
{
    const std::int32_t saved = Message_offset(m);
    std::uint32_t length = 0;
    if (!Message_getLong(m, &length))
        return 0;
    if (length > static_cast<std::uint32_t>(m->avail)) {
        Message_seek(m, saved);
        return 0;
    }
    const unsigned char* bytes = m->pos;
    if (value == nullptr) {
        Message_takeBytes(m, static_cast<std::int32_t>(length));
        return 1;
    }
    if (allocate) {
        auto* p = static_cast<Principal*>(std::calloc(1, sizeof(Principal)));
        unsigned char* data =
            length > 0 ? static_cast<unsigned char*>(std::malloc(length)) : nullptr;
        if (p == nullptr || (length > 0 && data == nullptr)) {
            std::free(p);
            std::free(data);
            Message_seek(m, saved);
            return 0;
        }
        if (length > 0)
            std::memcpy(data, bytes, length);
        p->data = data;
        p->length = length;
        *value = p;
    } else {
        Principal* p = *value;
        // Fill mode requires the received length to fit the capacity given on entry; afterwards
        // `length` holds the received length.
        if (p == nullptr || length > p->length) {
            Message_seek(m, saved);
            return 0;
        }
        if (p->data != nullptr && length > 0)
            std::memcpy(p->data, bytes, length);
        p->length = length;
    }
    Message_takeBytes(m, static_cast<std::int32_t>(length));
    return 1;
}
