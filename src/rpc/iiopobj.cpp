// IiopObj: object references and their "IOR:" strings.
#include "rpc/iiopobj.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "rpc/corba.h"
#include "rpc/message.h"
#include "rpc/runtime_log.h"
#include "rpc/type_codes.h"

namespace {

// Unlike the helper of the same name in except.cpp, this one needs a non-null text.
char* copyText(const char* text)
{
    const std::size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

// Returns the value of one hex digit in either case, or -1 for any other character, the
// terminating NUL included.
int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// A zero length gives a zeroed Principal with no data; if the copy cannot be allocated the record
// is freed and null returned.
Principal* newKey(const void* key, std::uint32_t length)
{
    auto* p = static_cast<Principal*>(std::calloc(1, sizeof(Principal)));
    if (p == nullptr || length == 0)
        return p;
    p->data = static_cast<unsigned char*>(std::malloc(length));
    if (p->data == nullptr) {
        std::free(p);
        return nullptr;
    }
    std::memcpy(p->data, key, length);
    p->length = length;
    return p;
}

// Reads the tag-0 profile body into the reference; 0 on a short or bad read.
int readIiopProfile(Message* m, IiopObj* ref)
{
    // Fields are read into locals so that ref keeps its old host and key when a read fails; only
    // major and minor go straight into ref.
    std::uint32_t length = 0;
    unsigned char order = 0;
    char* host = nullptr;
    std::uint16_t port = 0;
    Principal* key = nullptr;
    if (!Message_getLong(m, &length) || !Message_getByte(m, &order) ||
        !Message_getByte(m, &ref->major) || !Message_getByte(m, &ref->minor) ||
        !Message_getString(m, &host))
        return 0;
    RPC_LOG("len_prof=%u", length);
    RPC_LOG("maj n=%d", ref->major);
    RPC_LOG("host  =%s", host != nullptr ? host : "");
    // host is still owned by this function here, so it is freed on this failure.
    if (!Message_getShort(m, &port) || !Message_getPrincipal(m, &key, 1)) {
        std::free(host);
        return 0;
    }
    RPC_LOG("port    =%d", port);
    RPC_LOG("key_size=%u %.*s\n", key->length, static_cast<int>(key->length),
        reinterpret_cast<const char*>(key->data));
    std::free(ref->host);
    Principal_delete(ref->key);
    // A host that reads as null is stored as an empty string, so ref->host is null only if that
    // copy fails.
    ref->host = host != nullptr ? host : copyText("");
    ref->port = port;
    ref->key = key;
    return ref->host != nullptr;
}

} // namespace

IiopObj* IiopObj_new(std::uint16_t port, const void* key, std::uint32_t keyLength)
{
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name ends in a
    // NUL even when it fills all 128 bytes.
    char name[129] = {};
    if (gethostname(name, 128) != 0)
        return nullptr;
    auto* ref = static_cast<IiopObj*>(std::calloc(1, sizeof(IiopObj)));
    if (ref == nullptr)
        return nullptr;
    ref->major = 1;
    ref->minor = 0;
    ref->port = port;
    ref->host = copyText(name);
    ref->key = newKey(key, keyLength);
    // A partly built reference is freed through IiopObj_delete, which accepts its null fields.
    if (ref->host == nullptr || ref->key == nullptr) {
        IiopObj_delete(ref);
        return nullptr;
    }
    return ref;
}

int IiopObj_setHost(IiopObj* ref, const char* host)
{
    // The copy is made first so the old host survives a failed allocation.
    char* copy = copyText(host);
    if (copy == nullptr)
        return 0;
    std::free(ref->host);
    ref->host = copy;
    return 1;
}

char* IiopObj_toString(const IiopObj* ref)
{
    Message* m = Message_new();
    if (m == nullptr)
        return nullptr;
    // The profile written carries this fixed four-byte key.
    static const unsigned char objectKey[4] = {'k', 'e', 'y', 0};
    const Principal key {const_cast<unsigned char*>(objectKey), 4};
    std::int32_t lengthAt = -1;
    // Writes the byte-order flag, the type id, a profile count of 1, tag 0, a reserved profile
    // length, then the body (byte order, version, host, port, key); the length is patched last as
    // the bytes after its own four-byte field, and the chain stops at the first failed write.
    const bool ok = Message_putByte(m, static_cast<unsigned char>(m->nativeOrder)) &&
        Message_putString(m, "IDL:quilRPC:1.0") && Message_putLong(m, 1) && Message_putLong(m, 0) &&
        (lengthAt = Message_skipBytes(m, 4)) >= 0 &&
        Message_putByte(m, static_cast<unsigned char>(m->nativeOrder)) &&
        Message_putByte(m, ref->major) && Message_putByte(m, ref->minor) &&
        Message_putString(m, ref->host) && Message_putShort(m, ref->port) &&
        Message_putPrincipal(m, &key) &&
        Message_patchLong(
            m, lengthAt, static_cast<std::uint32_t>(Message_offset(m) - lengthAt - 4));
    if (!ok) {
        Message_delete(m);
        return nullptr;
    }
    const std::int32_t bytes = Message_offset(m);
    // Each byte becomes two hex digits after "IOR:", so 60 bytes need 4 + 120 + 1 = 125
    // characters.
    auto* text = static_cast<char*>(std::malloc(4 + 2 * static_cast<std::size_t>(bytes) + 1));
    if (text != nullptr) {
        static const char digits[] = "0123456789ABCDEF";
        std::memcpy(text, "IOR:", 4);
        for (std::int32_t i = 0; i < bytes; ++i) {
            // A byte 0x1A becomes "1A": digits[1] from the high nibble, then digits[10] from the
            // low one.
            text[4 + 2 * i] = digits[m->start[i] >> 4];
            text[5 + 2 * i] = digits[m->start[i] & 15];
        }
        text[4 + 2 * bytes] = '\0';
    }
    Message_delete(m);
    return text;
}

IiopObj* IiopObj_newFromString(const char* text)
{
    if (text == nullptr || std::strncmp(text, "IOR:", 4) != 0)
        return nullptr;
    const char* hex = text + 4;
    std::size_t pairs = 0;
    // Counting stops at the first position without a full hex pair, so a trailing odd digit is
    // ignored.
    while (hexValue(hex[2 * pairs]) >= 0 && hexValue(hex[2 * pairs + 1]) >= 0)
        ++pairs;
    // An empty hex part, or more bytes than a message can hold, is refused.
    if (pairs == 0 || pairs > static_cast<std::size_t>(kMessageMaxCapacity))
        return nullptr;
    Message* m = Message_new();
    if (m == nullptr)
        return nullptr;
    // The first byte is the byte-order flag, written as "00" or "01", so its second digit picks
    // the order.
    const int order = hexValue(hex[1]) != 0 ? 1 : 0;
    if (Message_getBuffer(m, static_cast<std::int32_t>(pairs), order) == nullptr) {
        Message_delete(m);
        return nullptr;
    }
    for (std::size_t i = 0; i < pairs; ++i)
        m->start[i] =
            static_cast<unsigned char>(hexValue(hex[2 * i]) << 4 | hexValue(hex[2 * i + 1]));
    // Reading stops at the bytes that were given, not at the buffer's capacity.
    m->avail = static_cast<std::int32_t>(pairs);
    m->capacity = static_cast<std::int32_t>(pairs);

    auto* ref = static_cast<IiopObj*>(std::calloc(1, sizeof(IiopObj)));
    unsigned char endian = 0;
    char* typeId = nullptr;
    std::uint32_t profiles = 0;
    bool found = false;
    // A failed calloc makes ok false, and IiopObj_delete below ignores the null.
    bool ok = ref != nullptr && Message_getByte(m, &endian) && Message_getString(m, &typeId) &&
        Message_getLong(m, &profiles);
    RPC_LOG("endian=%d", endian);
    RPC_LOG("str_id=%s", typeId != nullptr ? typeId : "");
    RPC_LOG("n_prof=%u", profiles);
    std::free(typeId);
    // Any failed read ends the loop and fails the whole parse, even after a good profile.
    for (std::uint32_t i = 0; ok && i < profiles; ++i) {
        std::uint32_t tag = 0;
        ok = Message_getLong(m, &tag) != 0;
        RPC_LOG("iiop=%u", tag);
        if (!ok)
            break;
        // Tag 0 marks the IIOP profile; a later tag-0 profile replaces the version, host, port and
        // key of an earlier one.
        if (tag == 0) {
            ok = readIiopProfile(m, ref) != 0;
            found = found || ok;
        } else {
            std::uint32_t length = 0;
            // Other profiles are skipped by their length, which must not run past the bytes left.
            ok = Message_getLong(m, &length) &&
                length <= static_cast<std::uint32_t>(Message_remaining(m)) &&
                Message_takeBytes(m, static_cast<std::int32_t>(length)) >= 0;
        }
    }
    Message_delete(m);
    // Success needs every profile read and at least one IIOP profile among them.
    if (!ok || !found) {
        IiopObj_delete(ref);
        return nullptr;
    }
    return ref;
}

void IiopObj_delete(IiopObj* ref)
{
    if (ref == nullptr)
        return;
    std::free(ref->host);
    Principal_delete(ref->key);
    std::free(ref);
}
