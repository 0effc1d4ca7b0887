// Just enough of a text dictionary (.xfd) for "brindle load": the header, the
// record-size line, the key lines with their field names, and the field lines
// that give each key field's offset and size. Every read is bounds-checked;
// any malformed input ends in an error message, never a crash.
#pragma once

#include "fileserver/file_layout.h"

#include <string>
#include <string_view>

namespace brindle {

struct XfdSummary {
    std::string fileName; // the data-file name of the header
    FileLayout layout;
};

// false with a message naming the dictionary line on malformed input.
bool parseXfd(std::string_view text, XfdSummary& out, std::string& error);

} // namespace brindle
