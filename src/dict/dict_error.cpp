// Diagnostics of the dictionary layer, queued on the connection.
#include "dict/dict_error.h"

#include "diag/error_queue.h"
#include "dict/data_base.h"

void ReportDictError(
    DataBase* connection, std::int32_t number, const char* text, std::int32_t native)
{
    if (connection != nullptr)
        ::PrintError(nullptr, connection, nullptr, number, text, native);
}
