// Diagnostics of the dictionary layer.
#include "dict/dict_error.h"

#include <string>

#include "base/perror.h"

void ReportDictError(DataBase* /*connection*/, std::int32_t number, const char* text,
                     std::int32_t native)
{
    // Until the diagnostic queue is linked in, the report goes to standard
    // error so that it is never lost.
    std::string line = "error " + std::to_string(number) + ": " + (text != nullptr ? text : "");
    if (native != 0)
        line += " (errno =" + std::to_string(native) + ")";
    PError::GenericMess("dictionary", line.c_str());
}
