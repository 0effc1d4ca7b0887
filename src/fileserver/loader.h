// "brindle load" and "brindle dump": building an indexed file from a text
// dictionary and a record file, and writing an indexed file's records back out.
#pragma once

#include "fileserver/paths.h"
#include "fileserver/storage_file.h"

#include <cstdio>
#include <string>

namespace brindle {

struct LoadRequest {
    std::string dictionary; // path of the .xfd
    std::string data;       // path of the record file
    std::string name;       // indexed file to create, inside the root
    bool lineSequential = false;
};

// Creates the file and loads every record in one transaction. On any error
// (with a message naming the record number where one is at fault) nothing of
// the new file is left behind. Returns the number of records loaded, or -1.
long long loadFile(const Root& root, const LoadRequest& request, const StorageOptions& options,
    std::string& error);

// Writes the records of the file in the order of key keyNo (0 = primary) to out:
// back to back, or each followed by a line feed. Returns the count, or -1.
long long dumpFile(const Root& root, const std::string& name, std::size_t keyNo,
    bool lineSequential, std::FILE* out, std::string& error);

} // namespace brindle
