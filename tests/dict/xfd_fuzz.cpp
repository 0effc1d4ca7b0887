// Fuzz entry for the text dictionary reader: the input is a dictionary file,
// read in full and then loaded as a table for each of its record types.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "dict/relation.h"
#include "dict/xfd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A private directory, removed when the process ends.
    static const struct TempDir {
        std::string path;
        TempDir()
        {
            char dir[] = "/tmp/orla-xfd-fuzz-XXXXXX";
            const char* made = ::mkdtemp(dir);
            path = made != nullptr ? made : "/tmp";
        }
        ~TempDir()
        {
            if (path != "/tmp")
                ::rmdir(path.c_str());
        }
    } tempDir;
    const std::string path = tempDir.path + "/FUZZ.xfd";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    for (bool full : {false, true}) {
        Xfd reader(path.c_str(), nullptr, full);
        if (reader.error != 0 && reader.error != -1)
            std::abort();
        if (reader.error != 0)
            continue;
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
    }
    std::remove(path.c_str());
    return 0;
}
