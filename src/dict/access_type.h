// accessType: the access record of an open table instance, and OpenFiles,
// one entry of a connection's open-file cache.
#pragma once

#include <cstdint>

#include "base/pobject.h"

class Relation;
class SearchIndex;
struct tRfmFile;

class accessType : public PObject {
    P_CLASS_IDENTITY(accessType, PObject)

public:
    // The open handle, by the table's organisation: a file-server file for
    // 'F', a sort object for 'S' (not owned here), a descriptor for 'B'.
    tRfmFile* file = nullptr;
    PObject* sort = nullptr;
    std::int32_t descriptor = -1;
    SearchIndex* searchIndex = nullptr; // key range in use, or null; not owned
    // A read through `file` asked for a record lock since the table was
    // opened: handing the file back releases the handle's locks.
    bool locked = false;
};

class OpenFiles : public PObject {
    P_CLASS_IDENTITY(OpenFiles, PObject)

public:
    accessType handle;            // the cached open handle
    Relation* relation = nullptr; // the table it belongs to; not owned
};
