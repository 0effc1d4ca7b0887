// PMemManObj: an owned, growable byte buffer. An empty buffer still yields an
// empty text from gets(), because `data` then points at a zero byte inside the
// object. Allocated bytes always start zeroed unless a fill byte is given.
// Call order: any; the object owns its block and frees it when destroyed.
#pragma once

#include <cstdint>

#include "base/pobject.h"

class PMemManObj : public PObject {
    P_CLASS_IDENTITY(PMemManObj, PObject)

public:
    // Allocates n bytes (none when n is 0). A fill that is 0 or more as a
    // signed char sets every byte to it; a negative fill (255) leaves them zero.
    explicit PMemManObj(std::uint32_t n = 0, std::int32_t tag = 0, int fill = -1);
    PMemManObj(const PMemManObj& other);
    PMemManObj(PMemManObj&& other) noexcept;
    PMemManObj& operator=(const PMemManObj& other);
    PMemManObj& operator=(PMemManObj&& other) noexcept;
    ~PMemManObj() override;

    // Makes the buffer exactly n bytes. Same size: nothing happens. Otherwise
    // the old contents are dropped and n zero bytes are allocated. On
    // allocation failure the buffer is left empty and "Memory Allocation
    // Failure" is reported through PError::InternalError; returns false then.
    bool Alloc(std::uint32_t n);
    // Lengthens the buffer to n bytes (n >= Size()), keeping the contents and
    // zeroing the new bytes. Room is reserved ahead so that repeated growth
    // does not copy every time. On allocation failure reports "Memory
    // Allocation Failure", leaves the buffer as it was and returns false.
    bool Grow(std::uint32_t n);
    // Frees the bytes and sets the tag.
    void init(std::int32_t tag);

    char* gets() { return data; }
    const char* gets() const { return data; }
    std::uint32_t Size() const { return size; }
    std::int32_t Tag() const { return tag; }

    // True only when both sizes are equal and non-zero and the bytes are equal.
    bool operator==(const PMemManObj& other) const;

private:
    void release();

    std::int32_t tag = 0;
    char* data = &inlineByte;
    std::uint32_t size = 0;
    std::uint32_t capacity = 0; // bytes of the heap block, >= size
    char inlineByte = 0;
};
