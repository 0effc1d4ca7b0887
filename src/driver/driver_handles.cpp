// The driver's handles: diagnostics, and a connection's session with the server.
#include "driver/driver_handles.h"

#include <algorithm>

#include "diag/errors.h"

namespace driver {

namespace {

// A server's diagnostics are read until it has none left, at most this many.
constexpr int kMaxServerDiagnostics = 64;
// This is the message buffer size asked of the server for each diagnostic it returns.
constexpr std::int16_t kServerMessageMax = 1024;

// Reads the kind tag through the Handle base and downcasts only on a match; a null pointer or
// another kind gives null.
template <typename T>
T* handleOf(void* pointer, HandleKind kind)
{
    auto* handle = static_cast<Handle*>(pointer);
    return handle != nullptr && handle->kind() == kind ? static_cast<T*>(handle) : nullptr;
}

} // namespace

void Handle::post(const char* sqlState, const std::string& message, std::int32_t native)
{
    diagnostics_.push_back(Diagnostic {sqlState, native, std::string(MessDriverName) + message});
}

// The native code is derived from the table row, so a row numbered 3 posts native -503.
void Handle::postError(std::int32_t number, const std::string& text)
{
    const ErrorRow& row = ErrorRowOf(number);
    std::string message = row.message;
    if (!text.empty())
        message += ": " + text;
    post(row.odbc2State, message, -500 - row.number);
}

// Hands out and removes the oldest record. On an empty queue, *record is left as it was.
bool Handle::takeDiagnostic(Diagnostic* record)
{
    if (diagnostics_.empty())
        return false;
    *record = std::move(diagnostics_.front());
    diagnostics_.pop_front();
    return true;
}

Connection::~Connection()
{
    statements_.clear();
    endSession();
}

// client_ is non-null only alongside session_, since open sets both, so the state check always has
// a session. The client, made from *session_, is reset before it, and zeroing the server numbers
// leaves the connection reading as unconnected.
void Connection::endSession()
{
    if (client_ != nullptr && session_->state() == ServerSession::State::Open)
        client_->freeConnect(hdbc_);
    if (session_ != nullptr)
        session_->close();
    client_.reset();
    session_.reset();
    henv_ = hdbc_ = 0;
}

// The new session stays local until it has started, so a failed spawn or TCP connect leaves
// session_ null. After that, any call that does not complete goes through lost, which ends the
// session.
SQLRETURN Connection::open(const ConnectSettings& settings)
{
    auto session = std::make_unique<ServerSession>();
    bool started = false;
    if (!settings.server.empty()) {
        std::string host;
        std::uint16_t port = 0;
        if (!splitHostPort(settings.server, &host, &port)) {
            postError(ERR_CONNECTION, "Server=" + settings.server + " is not host:port");
            return SQL_ERROR;
        }
        started = session->connectTcp(host, port);
    } else {
        SpawnOptions options;
        options.program = settings.serverPath.empty() ? defaultServerPath() : settings.serverPath;
        started = session->start(options);
    }
    if (!started) {
        postError(ERR_CONNECTION, session->lastFailure().message);
        return SQL_ERROR;
    }
    session_ = std::move(session);
    client_ = std::make_unique<OdbcClient>(*session_);
    // The driver reads ahead itself (read_ahead.h), knowing what the
    // application binds and reads; the client library fetches what it is told.
    client_->setRowsets(0);

    // The failure is read before endSession, which destroys the session holding it.
    const auto lost = [&]() {
        const std::string reason = session_->lastFailure().message;
        endSession();
        postError(ERR_CONNECTION, "the server ended the session: " + reason);
        return SQL_ERROR;
    };
    const Outcome<std::uint32_t> env = client_->allocEnv();
    if (env.failed())
        return lost();
    const Outcome<std::uint32_t> dbc = client_->allocConnect(env.value);
    if (dbc.failed())
        return lost();
    henv_ = env.value;
    hdbc_ = dbc.value;
    const std::int32_t rc = client_->connect(hdbc_, settings.dsn, settings.user, settings.password);
    // kCallFailed means the call did not complete; any other code is the server's ODBC result.
    if (rc == kCallFailed)
        return lost();
    SQLRETURN result = finish(*this, rc, 0);
    if (!SQL_SUCCEEDED(result)) {
        endSession();
        return result;
    }
    settings_ = settings;
    readAheadLimit_ = readAheadRows(settings.rowsets);
    pipelines_ = pipelinesRowsets(settings.pipeline);
    // Options set before connecting are replayed now. One the server refuses turns the result into
    // SQL_SUCCESS_WITH_INFO with its diagnostics kept queued, and the connection stays open.
    for (const auto& [option, value] : pendingOptions) {
        const SQLRETURN set = finish(*this, client_->setConnectOption(hdbc_, option, value), 0);
        if (!SQL_SUCCEEDED(set))
            result = SQL_SUCCESS_WITH_INFO;
    }
    pendingOptions.clear();
    return result;
}

SQLRETURN Connection::close()
{
    statements_.clear();
    if (client_ == nullptr)
        return SQL_SUCCESS;
    // Once one step finds the session gone, the remaining server calls are skipped; the local
    // session is torn down either way.
    bool lost = session_->state() != ServerSession::State::Open;
    if (!lost)
        lost = client_->disconnect(hdbc_) == kCallFailed;
    if (!lost)
        lost = client_->freeConnect(hdbc_) == kCallFailed;
    session_->close();
    client_.reset();
    session_.reset();
    henv_ = hdbc_ = 0;
    if (lost) {
        post("01002", "Disconnect error: the server had already ended the session");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// A call that did not complete gets a local record instead of the server's, made up here when
// there is no session. Only SQL_SUCCESS_WITH_INFO and SQL_ERROR fetch the server's records; other
// codes pass through unchanged.
SQLRETURN Connection::finish(Handle& on, std::int32_t rc, std::uint32_t serverStatement)
{
    if (rc == kCallFailed) {
        const CallFailure failure =
            session_ != nullptr ? session_->lastFailure() : CallFailure {5, "not connected"};
        if (failure.code == 6 && failure.message.find("BAD_OPERATION") != std::string::npos)
            on.postError(ERR_NO_FUNCTION);
        else
            on.post("08S01", "Communication link failure: " + failure.message);
        return SQL_ERROR;
    }
    if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR)
        drainServerDiagnostics(on, serverStatement);
    return static_cast<SQLRETURN>(rc);
}

void Connection::drainServerDiagnostics(Handle& on, std::uint32_t serverStatement)
{
    // Stops at the first call not returning SQL_SUCCESS or after kMaxServerDiagnostics, so a
    // server that keeps answering cannot hold the loop.
    for (int i = 0; i < kMaxServerDiagnostics; ++i) {
        Outcome<ErrorRecord> record = client_->error(0, hdbc_, serverStatement, kServerMessageMax);
        if (record.rc != SQL_SUCCESS)
            break;
        on.postServer(Diagnostic {std::move(record.value.sqlState), record.value.native,
            std::move(record.value.message)});
    }
}

// The connection owns the statement; the returned pointer stays valid until dropStatement, close
// or the connection's destruction.
Statement* Connection::addStatement(std::uint32_t serverStatement)
{
    statements_.push_back(std::make_unique<Statement>(this, serverStatement));
    return statements_.back().get();
}

void Connection::dropStatement(Statement* statement)
{
    // A rowset asked for ahead is dropped at the server before the statement, which holds the
    // server number this needs, is destroyed.
    statement->dropPostedRowset();
    statements_.remove_if(
        [&](const std::unique_ptr<Statement>& s) { return s.get() == statement; });
}

Environment* environmentOf(SQLHENV handle)
{
    return handleOf<Environment>(handle, HandleKind::Environment);
}

Connection* connectionOf(SQLHDBC handle)
{
    return handleOf<Connection>(handle, HandleKind::Connection);
}

Statement* statementOf(SQLHSTMT handle)
{
    return handleOf<Statement>(handle, HandleKind::Statement);
}

const char* defaultServerPath()
{
    return ORLA_DRIVER_SERVER_PATH;
}

} // namespace driver
