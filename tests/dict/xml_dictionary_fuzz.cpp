// Fuzz entry for the XML dictionary reader: the input is an XML dictionary,
// read in full and then loaded as a table for each of its record types.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dict/relation.h"
#include "dict/xml_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Xmlfd reader("FUZZ.xml", reinterpret_cast<const char*>(data), size, nullptr);
    if (reader.error != 0 && reader.error != -1)
        std::abort();
    if (reader.error != 0)
        return 0;
    for (PListItem* node = reader.fields.FirstItem(); node != nullptr; node = node->next) {
        const Attribute* column = static_cast<efdField*>(node->object)->getAttr();
        if (static_cast<std::int64_t>(column->offset) + column->length > reader.maxRecord)
            std::abort();
    }
    for (std::int16_t n = 0; n <= reader.conditionCount && n < 20; ++n) {
        RelBase entry("FUZZ", nullptr);
        Relation table(entry);
        table.ReadXfd(reader, n);
        LoadIndexPart(0, "2,1,4,0,2,4", table.attributes);
        table.BufferCalc();
    }
    return 0;
}
