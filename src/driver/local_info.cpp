// SQLGetInfo answered from the ODBC layer's table.
#include "driver/local_info.h"

#include "odbc/driver_info.h"

namespace driver {

LocalInfo localInfo(std::uint16_t infoType, const char* dataSourceName, void* value,
    std::int16_t bufferLength, std::int16_t* stringLength)
{
    const InfoOutcome outcome =
        GetInfoValue(infoType, dataSourceName, value, bufferLength, stringLength);
    return LocalInfo {outcome.result, outcome.error};
}

} // namespace driver
