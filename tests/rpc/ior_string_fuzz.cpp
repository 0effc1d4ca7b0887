// Fuzz entry point: arbitrary text read as an "IOR:" object reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rpc/iiopobj.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IiopObj* reference = IiopObj_newFromString(text.c_str());
    if (reference != nullptr) {
        char* again = IiopObj_toString(reference);
        std::free(again);
    }
    IiopObj_delete(reference);
    return 0;
}
