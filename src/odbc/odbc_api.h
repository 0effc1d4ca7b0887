// The ODBC functions of the handle lifecycle: allocation and freeing of
// environments, connections and statements, connecting and disconnecting,
// transactions and cancelling.
//
// Handles are the objects themselves (the service methods map the client's
// numbers to them). Each function checks the class of its handle first and
// answers -2 (SQL_INVALID_HANDLE) for an absent handle or one of another
// class, with nothing queued. Otherwise 0 (SQL_SUCCESS) or -1 (SQL_ERROR,
// a diagnostic queued on the handle). Output handles are owned by the caller
// from then on and released with the matching free function.
#pragma once

#include <cstdint>

#include "values/sql_lengths.h"

class PObject;

inline constexpr std::int32_t SQL_SUCCESS = 0;
inline constexpr std::int32_t SQL_ERROR = -1;
inline constexpr std::int32_t SQL_INVALID_HANDLE = -2;

inline constexpr std::uint16_t SQL_CLOSE = 0;
inline constexpr std::uint16_t SQL_DROP = 1;
inline constexpr std::uint16_t SQL_UNBIND = 2;
inline constexpr std::uint16_t SQL_RESET_PARAMS = 3;

inline constexpr std::uint16_t SQL_COMMIT = 0;
inline constexpr std::uint16_t SQL_ROLLBACK = 1;

inline constexpr std::int16_t SQL_HANDLE_ENV = 1;
inline constexpr std::int16_t SQL_HANDLE_DBC = 2;
inline constexpr std::int16_t SQL_HANDLE_STMT = 3;

// A new Environment (ODBC version 2, no connections) in *phenv; 0.
std::int32_t SQLAllocEnv(PObject** phenv);
// For an Environment: a new DataBase on it in *phdbc, 0. For anything else:
// 0 with *phdbc null.
std::int32_t SQLAllocConnect(PObject* henv, PObject** phdbc);
// For a DataBase: a new statement on it in *phstmt, 0; else -2 and null.
std::int32_t SQLAllocStmt(PObject* hdbc, PObject** phstmt);

// Reads the data source's settings, logs in to the file server and reads the
// data source's dictionaries. A negative length other than -3 for a present
// string gives error 23; a data source without "EfdDirectory" error 33; a
// failed login error 6 "Cannot connect to Brindle File Server: error #<n>. <text>".
std::int32_t SQLConnect(PObject* hdbc, const char* szDSN, std::int16_t cbDSN, const char* szUID,
    std::int16_t cbUID, const char* szAuthStr, std::int16_t cbAuthStr);
// Clears the connection (statements, catalog, open files); it may connect again.
std::int32_t SQLDisconnect(PObject* hdbc);
// Commit (0) or rollback (1) on the connection; the environment is not used.
// A failure at the file server: error 16 "Transaction error <n>". Other
// types: error 31.
std::int32_t SQLTransact(PObject* henv, PObject* hdbc, std::uint16_t fType);

// SQL_CLOSE, SQL_DROP (the statement is deleted), SQL_UNBIND or
// SQL_RESET_PARAMS; other options: error 25, the statement stays.
std::int32_t SQLFreeStmt(PObject* hstmt, std::uint16_t fOption);
// SQLFreeStmt with SQL_CLOSE.
std::int32_t SQLCancel(PObject* hstmt);
// Deletes the connection with its statements; it leaves its environment's list.
std::int32_t SQLFreeConnect(PObject* hdbc);
// Deletes the environment; its connections stay.
std::int32_t SQLFreeEnv(PObject* henv);

// The ODBC 3 forms: type 1 environment, 2 connection, 3 statement (freed
// with SQL_DROP); any other type -1.
std::int32_t SQLAllocHandle(std::int16_t type, PObject* input, PObject** output);
std::int32_t SQLFreeHandle(std::int16_t type, PObject* handle);
