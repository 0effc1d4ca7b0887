// The driver's handles: an environment, its connections and their statements,
// each with its own queue of diagnostics. A connection owns its session with
// orla-server (a spawned child on a socket pair, or a TCP connection to a
// socket-activated server) and the server's numbers of its environment and
// connection; a statement holds the server's number of its statement and the
// application's column and parameter bindings, which stay on this side.
//
// Call order: Environment -> Connection (allocated, connected after a
// successful connect, back to allocated after disconnect) -> Statement
// (allocated only on a connected connection; deleted by SQL_DROP or with its
// connection's disconnect). Every entry point on a connection or one of its
// statements holds the connection's mutex, so that one session carries one
// call at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "client/odbc_client.h"
#include "client/server_session.h"
#include "driver/connection_string.h"
#include "driver/local_result.h"
#include "driver/read_ahead.h"
#include "driver/result_description.h"

namespace driver {

enum class HandleKind : std::uint32_t {
    Environment = 0x4F524C45, // tags checked on every entry; cleared when freed
    Connection = 0x4F524C43,
    Statement = 0x4F524C53,
    Freed = 0,
};

struct Diagnostic {
    std::string sqlState;
    std::int32_t native = 0;
    std::string message;
};

// What every handle shares: its kind tag and its diagnostics, handed out
// oldest first.
class Handle {
public:
    explicit Handle(HandleKind kind) : kind_(kind) { }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { kind_ = HandleKind::Freed; }

    HandleKind kind() const { return kind_; }
    void clearDiagnostics() { diagnostics_.clear(); }
    // Queues a record; the message gets the driver's prefix.
    void post(const char* sqlState, const std::string& message, std::int32_t native = 0);
    // Queues the record of an error number of the shared error table (its ODBC 2
    // SQLSTATE and message, then ": " and text when text is not empty).
    void postError(std::int32_t number, const std::string& text = "");
    // Queues a record as it came from the server (message already prefixed).
    void postServer(Diagnostic record) { diagnostics_.push_back(std::move(record)); }
    bool takeDiagnostic(Diagnostic* record);
    bool hasDiagnostics() const { return !diagnostics_.empty(); }

private:
    HandleKind kind_;
    std::deque<Diagnostic> diagnostics_;
};

class Connection;

class Environment : public Handle {
public:
    Environment() : Handle(HandleKind::Environment) { }
    std::int32_t odbcVersion = SQL_OV_ODBC2;
    std::mutex mutex; // guards connections
    std::list<Connection*> connections;
};

// An application column binding (SQLBindCol).
struct ColumnBinding {
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLPOINTER target = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
};

// An application parameter binding (SQLBindParameter); the values are read
// from the application's buffers when the statement runs.
struct ParamBinding {
    SQLSMALLINT paramType = SQL_PARAM_INPUT;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_CHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT scale = 0;
    SQLPOINTER value = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
};

class Statement;

class Connection : public Handle {
public:
    explicit Connection(Environment* environment)
        : Handle(HandleKind::Connection), environment(environment)
    {
    }
    ~Connection();

    bool connected() const { return client_ != nullptr; }
    // Starts or reaches the server and connects it to the data source. Returns
    // the ODBC code; diagnostics are queued on this connection. On failure no
    // session is left open.
    SQLRETURN open(const ConnectSettings& settings);
    // Ends the server session (disconnect and free at the server, which then
    // exits) and drops every statement. 0, or 1 with 01002 when the server had
    // already gone.
    SQLRETURN close();

    OdbcClient& client() { return *client_; }
    std::uint32_t serverEnvironment() const { return henv_; }
    std::uint32_t serverConnection() const { return hdbc_; }
    const std::string& dataSourceName() const { return settings_.dsn; }
    // Rows a cursor reads ahead at most (the Rowsets key); 0: none.
    std::uint32_t readAheadLimit() const { return readAheadLimit_; }
    // A cursor that reads ahead asks for its next rowset before it hands out
    // the rows of the last one (the Pipeline key).
    bool pipelines() const { return pipelines_; }

    // The code of a call sent to the server, on behalf of handle `on` (this
    // connection or one of its statements, server number `serverStatement` or
    // 0): a call that did not complete becomes -1 with 08S01 (or IM001 for an
    // operation the server does not serve); a warning or error brings the
    // server's diagnostics of that handle over to `on`.
    SQLRETURN finish(Handle& on, std::int32_t rc, std::uint32_t serverStatement);

    Statement* addStatement(std::uint32_t serverStatement);
    void dropStatement(Statement* statement);

    Environment* environment;
    std::recursive_mutex mutex;
    // Options set before the server exists, sent once it does.
    std::map<SQLUSMALLINT, std::int32_t> pendingOptions;

private:
    void drainServerDiagnostics(Handle& on, std::uint32_t serverStatement);
    void endSession();

    std::unique_ptr<ServerSession> session_;
    std::unique_ptr<OdbcClient> client_;
    std::uint32_t henv_ = 0;
    std::uint32_t hdbc_ = 0;
    ConnectSettings settings_;
    std::uint32_t readAheadLimit_ = 0;
    bool pipelines_ = true;
    std::list<std::unique_ptr<Statement>> statements_;
};

class Statement : public Handle {
public:
    Statement(Connection* connection, std::uint32_t serverStatement)
        : Handle(HandleKind::Statement), connection(connection), server(serverStatement)
    {
    }

    Connection* connection;
    std::uint32_t server;
    std::map<SQLUSMALLINT, ColumnBinding> columns;
    std::map<SQLUSMALLINT, ParamBinding> params;

    // Rowsets of SQLExtendedFetch: rows per rowset (SQL_ROWSET_SIZE) and the
    // binding layout (SQL_BIND_TYPE: SQL_BIND_BY_COLUMN or the size of one row
    // of a row-wise bound structure). Rows in the last rowset fetched: SQLGetData
    // reads the current row only when that was a single row.
    SQLULEN rowsetSize = 1;
    SQLULEN bindType = SQL_BIND_BY_COLUMN;
    SQLULEN lastRowsetRows = 0;
    // The last rowset ended at the end of the result: the server's cursor
    // stands after its last row (else on the last row of the rowset, or before
    // the first row when no row was fetched).
    bool afterEnd = false;
    // The bound columns as the server is asked for them; rebuilt after the
    // bindings change, so that a fetch allocates nothing for its request.
    std::vector<BindColumn> wireColumns;
    bool wireColumnsStale = true;

    // A result made by the driver itself (catalog functions the server does
    // not offer); while set, the result functions read it instead of the
    // server's cursor. Dropped by every execution and SQL_CLOSE.
    std::unique_ptr<LocalResult> local;

    // A column read by SQLGetData in pieces that the driver cuts itself (wide
    // characters, local results): the whole value and how much of it has gone.
    struct Piece {
        bool active = false;
        SQLUSMALLINT column = 0;
        SQLSMALLINT cType = 0;
        std::u16string wide;
        std::string bytes;
        std::string_view view; // the bytes handed out: `bytes`, or a value held elsewhere
        std::size_t offset = 0;
        bool done = false;
        // Forgets the value; the storage of the texts stays for the next one
        // unless a long value grew it.
        void reset()
        {
            constexpr std::size_t kKept = 65536;
            active = done = false;
            column = 0;
            cType = 0;
            if (wide.capacity() > kKept)
                wide = std::u16string();
            if (bytes.capacity() > kKept)
                bytes = std::string();
            wide.clear();
            bytes.clear();
            view = {};
            offset = 0;
        }
    } piece;

    // The rows of the server's cursor fetched ahead of the application.
    ReadAhead readAhead;
    // The application set or read the cursor name: positioned statements may
    // name this cursor, so it never reads ahead.
    bool named = false;

    // The server's answers about the result columns of the prepared text.
    ResultDescription description;

    // Forgets what belongs to the previous result's cursor: the local result,
    // the pieces of SQLGetData, the rowset and the rows read ahead (noting for
    // the prepared text what its first row was read for).
    void resetCursor()
    {
        dropPostedRowset();
        if (readAhead.appRow >= 1)
            description.noteReads(readAhead.noted, !readAhead.off);
        local.reset();
        piece.reset();
        lastRowsetRows = 0;
        afterEnd = false;
        readAhead = ReadAhead {};
    }
    // Forgets the rowset asked for ahead of the rows held, if any (its rows
    // are lost: the server's cursor has moved past them).
    void dropPostedRowset()
    {
        if (readAhead.posted && connection->connected())
            connection->client().dropRowset(server);
        readAhead.posted = false;
    }
    // The same for a result of another text: the description kept of the
    // prepared text goes too.
    void resetResult()
    {
        resetCursor();
        description.forget();
    }

    // A statement waiting for data at execution: what runs once every such
    // parameter has its data, and the data gathered so far.
    struct PendingExecution {
        bool active = false;
        bool direct = false; // SQLExecDirect (text below) or SQLExecute
        std::string text;
        std::vector<SQLUSMALLINT> waiting; // parameter numbers still to send data
        std::size_t current = 0;           // index into waiting of the one being sent
        bool currentStarted = false;
        std::map<SQLUSMALLINT, std::string> data;
        std::map<SQLUSMALLINT, bool> isNull;
    } pending;
};

// The handle behind an application's pointer when it is of the kind asked for,
// else null.
Environment* environmentOf(SQLHENV handle);
Connection* connectionOf(SQLHDBC handle);
Statement* statementOf(SQLHSTMT handle);

// Runs fn(statement, connection) under the connection's lock after clearing
// the statement's diagnostics. SQL_INVALID_HANDLE for a handle that is not a
// statement; 08003 when its connection is not open.
template <typename Fn>
SQLRETURN onStatement(SQLHSTMT handle, Fn fn)
{
    Statement* statement = statementOf(handle);
    if (statement == nullptr)
        return SQL_INVALID_HANDLE;
    Connection& connection = *statement->connection;
    std::lock_guard lock(connection.mutex);
    statement->clearDiagnostics();
    if (!connection.connected()) {
        statement->post("08003", "Connection not open");
        return SQL_ERROR;
    }
    return fn(*statement, connection);
}

// The installed orla-server, started when a data source names none.
const char* defaultServerPath();

} // namespace driver
