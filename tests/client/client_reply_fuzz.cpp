// Fuzz entry: arbitrary bytes as the server's replies to a fixed run of typed
// calls. Whatever arrives, the client must neither crash, hang nor read or
// write out of bounds.
#include <cstddef>
#include <cstdint>

#include "wire_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemorySession s(Bytes(data, data + size));
    OdbcClient& c = s.client;
    const BindColumn columns[] = {{1, kSqlCChar, 16}, {2, kSqlCLong, 4}};
    c.allocEnv();
    c.error(0, 0, 3);
    c.describeCol(3, 1);
    c.colAttributes(3, 1, 2);
    c.fetch(3);
    c.extendedFetch(3, kSqlFetchNext, 1);
    c.fetchBindCol(3, columns);
    c.extendedFetchBindCol(3, kSqlFetchNext, 1, columns);
    c.getData(3, 1, kSqlCDefault, 32);
    c.getAllData(3);
    c.getConnectOption(2, 101);
    c.getCursorName(3);
    c.freeConnect(2);
    return 0;
}
