// The steps of a connection that belong to the connected data source: reading
// its dictionaries after the file-server login, clearing it at disconnect,
// and ending a transaction.
//
// The connected data source does not read dictionaries or keep transactions
// yet. Until it does, these functions answer honestly from what exists:
//   - ConnectSource ends the file-server session it is given and answers -1
//     with error 32 "Driver doesn't support this function" on the connection;
//   - ClearSource deletes the connection's statements and diagnostics, 0;
//   - CommitSource / RollbackSource answer 0 while no transaction is open
//     (none can be opened yet), else -1 with error 32.
// Once DataBase offers Connect, Clear, Commit and Rollback, each of these
// becomes a call of that member.
#pragma once

#include <cstdint>

class DataBase;
struct tRfmConn;

// Takes over `fileServer` (logged in) in every case. 0, 1 or -1.
std::int32_t ConnectSource(DataBase& connection, const char* directory, tRfmConn* fileServer);
std::int32_t ClearSource(DataBase& connection);
std::int32_t CommitSource(DataBase& connection);
std::int32_t RollbackSource(DataBase& connection);
