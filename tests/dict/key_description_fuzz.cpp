// Fuzz entry for key descriptions as the file server sends them
// ("segments,duplicates,size,offset,..."): the input text is turned into the
// key parts of a small table's columns and into the key's byte count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dict/attribute.h"
#include "dict/index_part.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Attribute*> owned;
    AttributeList columns;
    const std::uint32_t layout[][2] = {{0, 5}, {5, 3}, {8, 0}, {8, 4}};
    for (const auto& place : layout) {
        auto* column = new Attribute("F");
        column->offset = place[0];
        column->length = static_cast<std::int32_t>(place[1]);
        columns.AddItem(column);
        owned.push_back(column);
    }
    LoadIndexPart(0, text.c_str(), columns);
    if (KeyDescriptionBytes(text.c_str()) < -1)
        std::abort();
    for (Attribute* column : owned)
        delete column;
    return 0;
}
