// The owned byte buffer behind PString.
#include "base/pmem_man_obj.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/perror.h"

PMemManObj::PMemManObj(std::uint32_t n, std::int32_t tag_, int fill) : tag(tag_)
{
    // The block from Alloc is already zeroed by calloc, so only a non-negative fill needs a
    // memset. A failed Alloc skips it through the short-circuit.
    if (Alloc(n) && static_cast<signed char>(fill) >= 0)
        std::memset(data, static_cast<unsigned char>(fill), size);
}

PMemManObj::PMemManObj(const PMemManObj& other) : PObject(other), tag(other.tag)
{
    if (Alloc(other.size))
        std::memcpy(data, other.data, size);
}

PMemManObj::PMemManObj(PMemManObj&& other) noexcept : PObject(other), tag(other.tag)
{
    *this = std::move(other);
}

PMemManObj& PMemManObj::operator=(const PMemManObj& other)
{
    if (this != &other && Alloc(other.size))
        std::memcpy(data, other.data, size);
    return *this;
}

PMemManObj& PMemManObj::operator=(PMemManObj&& other) noexcept
{
    if (this == &other)
        return *this;
    // The old block is freed before taking over. When the source is empty it keeps its inline
    // byte, and this object simply ends up empty.
    release();
    if (other.size > 0) {
        data = other.data;
        size = other.size;
        capacity = other.capacity;
        // Pointing the source back at its own inline byte keeps its gets() valid and stops its
        // destructor from freeing the block now owned here.
        other.data = &other.inlineByte;
        other.size = 0;
        other.capacity = 0;
    }
    return *this;
}

PMemManObj::~PMemManObj()
{
    release();
}

void PMemManObj::release()
{
    // Only heap blocks are freed; capacity 0 means data points at inlineByte.
    if (capacity > 0)
        std::free(data);
    data = &inlineByte;
    size = 0;
    capacity = 0;
    inlineByte = 0;
}

bool PMemManObj::Alloc(std::uint32_t n)
{
    if (n == size)
        return true;
    release();
    if (n == 0)
        return true;
    void* block = std::calloc(n, 1);
    if (block == nullptr) {
        PError::InternalError("Memory Allocation Failure");
        return false;
    }
    data = static_cast<char*>(block);
    size = n;
    capacity = n;
    return true;
}

bool PMemManObj::Grow(std::uint32_t n)
{
    if (n <= size)
        return true;
    if (n > capacity) {
        // With capacity 8 and size 8, Grow(9) reserves 16 bytes, while Grow(20) reserves 20
        // because doubling falls short. The 64-bit product keeps the doubling from wrapping near
        // the 32-bit limit.
        const std::uint64_t doubled = static_cast<std::uint64_t>(capacity) * 2;
        const std::uint32_t room = doubled > n
            ? static_cast<std::uint32_t>(doubled < UINT32_MAX ? doubled : UINT32_MAX)
            : n;
        void* block = std::malloc(room);
        if (block == nullptr) {
            PError::InternalError("Memory Allocation Failure");
            return false;
        }
        std::memcpy(block, data, size);
        if (capacity > 0)
            std::free(data);
        data = static_cast<char*>(block);
        capacity = room;
    }
    std::memset(data + size, 0, n - size);
    size = n;
    return true;
}

void PMemManObj::init(std::int32_t tag_)
{
    release();
    tag = tag_;
}

bool PMemManObj::operator==(const PMemManObj& other) const
{
    return size != 0 && size == other.size && std::memcmp(data, other.data, size) == 0;
}
