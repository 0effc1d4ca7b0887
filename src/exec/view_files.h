// RunViewFiles: defines the views of a data source's view files on a newly
// connected DataBase.
#pragma once

#include <cstdint>

class DataBase;

// Runs the statement of every view file the connection read at connect time
// (DataBase::viewFiles, in listing order) on a statement of its own, and
// empties the list. A statement that fails leaves a warning on the connection
// naming the file and the failure, and the other files still run. Returns
// what the connection's diagnostics then say: 0, 1 (warnings) or -1.
std::int32_t RunViewFiles(DataBase& dataBase);
