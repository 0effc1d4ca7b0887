// Fuzz entry point for the dictionary reader used by "brindle load".
#include "fileserver/xfd_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    brindle::XfdSummary summary;
    std::string error;
    brindle::parseXfd(std::string_view(reinterpret_cast<const char*>(data), size), summary, error);
    return 0;
}
