// Reading and writing the argument vector of a service method.
//
// In-slots hold values decoded by the request loop (a pointer to a scalar's
// storage, or the string itself); a missing in-value reads as zero or as an
// absent string. Out-slots are filled with values from the runtime's
// allocator, which the loop encodes and frees after the reply.
#pragma once

#include <cstdint>
#include <cstring>

#include "rpc/type_codes.h"

class PObject;

namespace serv {

template <class T>
T in(void** args, int index)
{
    T value {};
    if (args[index] != nullptr)
        std::memcpy(&value, args[index], sizeof value);
    return value;
}

inline const char* inString(void** args, int index)
{
    return static_cast<const char*>(args[index]);
}

// The object named by the handle in the slot, or null.
PObject* handleArg(void** args, int index);

// Stores a new value in the out-slot: numbers and records zero-filled, a
// string of `size` bytes (at least one, for its NUL), an empty sequence or Any.
void* newOut(void** args, const ParamDesc* params, int index, std::int32_t size = 0);

// Fills every out-slot that is still empty with its zero or empty value.
void fillOuts(void** args, const ParamDesc* params);

template <class T>
void setOut(void** args, const ParamDesc* params, int index, T value)
{
    if (args[index] == nullptr)
        newOut(args, params, index);
    if (args[index] != nullptr)
        std::memcpy(args[index], &value, sizeof value);
}

// Stores the return code in slot 0 and fills the remaining out-slots.
void finish(void** args, const ParamDesc* params, std::int32_t returnCode);

} // namespace serv
