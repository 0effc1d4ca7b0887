// The lifecycle functions in process: class checks, allocation and freeing of
// the three kinds of handle, statement options, transactions and the
// diagnostics they leave.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "dict/data_base.h"
#include "diag/error_queue.h"
#include "exec/sql_parser.h"
#include "odbc/environment.h"
#include "odbc/odbc_api.h"

namespace {

// rc is what SQLError returned. state and message stay empty when it finds nothing, because their
// buffers are zero-filled.
struct Diagnostic {
    std::int32_t rc = 0;
    std::string state;
    std::string message;
};

// Reads one queued diagnostic for the given handles. The state buffer has room for five characters
// and the terminator.
Diagnostic nextError(PObject* env, PObject* dbc, PObject* stmt)
{
    char state[6] = {};
    char message[512] = {};
    std::int32_t native = 0;
    std::int16_t length = 0;
    Diagnostic d;
    d.rc = SQLError(env, dbc, stmt, state, &native, message, sizeof message, &length);
    d.state = state;
    d.message = message;
    return d;
}

class OdbcLifecycle : public ::testing::Test {
protected:
    // The global diagnostic queue is emptied first, so a diagnostic left by an earlier test cannot
    // be read here. The fixture then holds one environment, one connection on it and one statement
    // on that connection.
    void SetUp() override
    {
        DelError(nullptr, nullptr, nullptr);
        ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    }
    // Only the connection and environment are freed; the statement goes with its connection. A
    // test that frees a handle itself sets the field to null, and the null check then skips that
    // call.
    void TearDown() override
    {
        if (dbc != nullptr) {
            EXPECT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
        }
        if (env != nullptr) {
            EXPECT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
        }
        DelError(nullptr, nullptr, nullptr);
    }

    // Valid only while dbc names a DataBase, which the first test checks.
    DataBase& connection() { return *static_cast<DataBase*>(dbc); }

    PObject* env = nullptr;
    PObject* dbc = nullptr;
    PObject* stmt = nullptr;
};

TEST_F(OdbcLifecycle, AllocationBuildsTheOwnershipChain)
{
    ASSERT_NE(env, nullptr);
    EXPECT_STREQ(env->NameOf(), "Environment");
    EXPECT_EQ(static_cast<Environment*>(env)->OdbcVersion(), 2);
    ASSERT_TRUE(dbc->IsA(DataBase::Class));
    EXPECT_EQ(connection().DiagEnvironmentOf(), env);
    EXPECT_EQ(static_cast<Environment*>(env)->connections.Count(), 1);
    ASSERT_TRUE(stmt->IsA(SqlParser::Class));
    EXPECT_EQ(static_cast<SqlParser*>(stmt)->DiagConnectionOf(), dbc);
    EXPECT_EQ(connection().statements.Count(), 1);
}

// Each function is called with null and with the two handle kinds it does not take. None of these
// calls may queue a diagnostic or change the connection's statement list. SQLTransact gets a valid
// environment, so only its connection argument is wrong.
TEST_F(OdbcLifecycle, AbsentOrWrongHandlesAreInvalidAndQueueNothing)
{
    struct Case {
        const char* name;
        std::function<std::int32_t(PObject*)> call;
        std::vector<PObject*> wrong;
    };
    const Case cases[] = {
        {"SQLAllocStmt",
            [](PObject* h) {
                PObject* s = nullptr;
                return SQLAllocStmt(h, &s);
            },
            {nullptr, env, stmt}},
        {"SQLConnect",
            [](PObject* h) { return SQLConnect(h, "x", SQL_NTS, "", SQL_NTS, "", SQL_NTS); },
            {nullptr, env, stmt}},
        {"SQLDisconnect", [](PObject* h) { return SQLDisconnect(h); }, {nullptr, env, stmt}},
        {"SQLTransact", [this](PObject* h) { return SQLTransact(env, h, SQL_COMMIT); },
            {nullptr, env, stmt}},
        {"SQLFreeStmt", [](PObject* h) { return SQLFreeStmt(h, SQL_DROP); }, {nullptr, env, dbc}},
        {"SQLCancel", [](PObject* h) { return SQLCancel(h); }, {nullptr, env, dbc}},
        {"SQLFreeConnect", [](PObject* h) { return SQLFreeConnect(h); }, {nullptr, env, stmt}},
        {"SQLFreeEnv", [](PObject* h) { return SQLFreeEnv(h); }, {nullptr, dbc, stmt}},
    };
    for (const Case& c : cases)
        for (PObject* h : c.wrong)
            EXPECT_EQ(c.call(h), SQL_INVALID_HANDLE)
                << c.name << " on " << (h ? h->NameOf() : "null");
    EXPECT_EQ(Errs().Count(), 0);
    EXPECT_EQ(connection().statements.Count(), 1);
}

// made starts non-null, so the check shows the call wrote null. Given a connection or null instead
// of an environment, SQLAllocConnect still returns SQL_SUCCESS but makes nothing.
TEST_F(OdbcLifecycle, AConnectionNeedsAnEnvironment)
{
    PObject* made = env;
    EXPECT_EQ(SQLAllocConnect(dbc, &made), SQL_SUCCESS);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(SQLAllocConnect(nullptr, &made), SQL_SUCCESS);
    EXPECT_EQ(made, nullptr);
}

TEST_F(OdbcLifecycle, FreeStmtOptions)
{
    struct Case {
        std::uint16_t option;
        std::int32_t rc;
        const char* state; // queued on the statement, "" for none
    };
    // SQL_DROP stays out of this loop because it deletes the statement. The values 4 and 0xFFFF
    // are refused with S1092, and the statement survives them.
    const Case cases[] = {
        {SQL_CLOSE, SQL_SUCCESS, ""},
        {SQL_UNBIND, SQL_SUCCESS, ""},
        {SQL_RESET_PARAMS, SQL_SUCCESS, ""},
        {4, SQL_ERROR, "S1092"},
        {0xFFFF, SQL_ERROR, "S1092"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLFreeStmt(stmt, c.option), c.rc) << c.option;
        const Diagnostic d = nextError(nullptr, nullptr, stmt);
        // A non-zero rc from SQLError means nothing was queued, which compares as the empty state.
        EXPECT_EQ(d.rc == 0 ? d.state : std::string(), c.state) << c.option;
        EXPECT_EQ(connection().statements.Count(), 1)
            << "the statement survives option " << c.option;
    }
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(connection().statements.Count(), 0);
}

TEST_F(OdbcLifecycle, FreeStmtClearsTheStatementsEarlierDiagnostics)
{
    // Two refused calls leave diagnostics on the statement, and LookError reports -1 for them. The
    // successful SQL_CLOSE clears them, after which LookError reports 0.
    ASSERT_EQ(SQLFreeStmt(stmt, 9), SQL_ERROR);
    ASSERT_EQ(SQLFreeStmt(stmt, 9), SQL_ERROR);
    EXPECT_EQ(LookError(nullptr, nullptr, static_cast<SqlParser*>(stmt)), -1);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(LookError(nullptr, nullptr, static_cast<SqlParser*>(stmt)), 0);
}

TEST_F(OdbcLifecycle, TransactTakesTheConnectionOnly)
{
    // SQLTransact goes by the connection alone: a null connection is invalid even with an
    // environment, while a null environment beside a valid connection is accepted. Completion type
    // 2 is neither commit nor rollback. With the environment at ODBC version 2, it gives S1C00 on
    // the connection.
    EXPECT_EQ(SQLTransact(env, nullptr, SQL_COMMIT), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLTransact(nullptr, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQLTransact(nullptr, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLTransact(env, dbc, 2), SQL_ERROR);
    const Diagnostic d = nextError(nullptr, dbc, nullptr);
    EXPECT_EQ(d.state, "S1C00");
    EXPECT_EQ(d.message, "[Calvora][CalvoraORLA driver]Optional feature not implemented");
}

TEST_F(OdbcLifecycle, FreeingTheEnvironmentLeavesItsConnections)
{
    // env is set to null so that TearDown does not free it again. The connection's back pointer is
    // cleared, and the connection can still make statements.
    ASSERT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
    env = nullptr;
    EXPECT_EQ(connection().DiagEnvironmentOf(), nullptr) << "no pointer to the deleted environment";
    PObject* another = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &another), SQL_SUCCESS);
    EXPECT_EQ(connection().statements.Count(), 2);
    // A diagnostic on the orphaned connection can still be read; with no
    // environment to ask for the version it takes the ODBC 3 form.
    EXPECT_EQ(SQLTransact(nullptr, dbc, 7), SQL_ERROR);
    EXPECT_EQ(nextError(nullptr, dbc, nullptr).state, "HYC00");
}

TEST_F(OdbcLifecycle, FreeConnectLeavesTheEnvironmentsListAndTakesItsStatements)
{
    PObject* second = nullptr;
    ASSERT_EQ(SQLAllocConnect(env, &second), SQL_SUCCESS);
    PObject* more = nullptr;
    ASSERT_EQ(SQLAllocStmt(second, &more), SQL_SUCCESS);
    auto* environment = static_cast<Environment*>(env);
    ASSERT_EQ(environment->connections.Count(), 2);
    // The second connection is freed together with its statement. The environment's list is left
    // holding only the fixture's connection.
    EXPECT_EQ(SQLFreeConnect(second), SQL_SUCCESS);
    EXPECT_EQ(environment->connections.Count(), 1);
    EXPECT_EQ(environment->connections.GetFirst(), dbc);
}

TEST_F(OdbcLifecycle, DisconnectDropsTheStatementsAndTheConnectionStaysUsable)
{
    // A diagnostic is queued on the connection first, so the LookError check after SQLDisconnect
    // shows the diagnostic was cleared. The fixture's stmt is among the dropped statements and is
    // not used again.
    ASSERT_EQ(SQLTransact(nullptr, dbc, 5), SQL_ERROR);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(connection().statements.Count(), 0);
    EXPECT_EQ(LookError(nullptr, &connection(), nullptr), 0);
    PObject* again = nullptr;
    EXPECT_EQ(SQLAllocStmt(dbc, &again), SQL_SUCCESS);
    EXPECT_NE(again, nullptr);
}

TEST_F(OdbcLifecycle, SubStatementsStayOutOfTheConnectionsList)
{
    auto* outer = static_cast<SqlParser*>(stmt);
    {
        // inner gets the outer statement as its parent, so it is not added to the connection's
        // list. Its error is queued on the outer statement with "(subquery)" before the text.
        SqlParser inner(&connection(), outer);
        EXPECT_EQ(inner.DiagParent(), outer);
        EXPECT_EQ(connection().statements.Count(), 1);
        inner.PrintError(12, "near X");
    }
    EXPECT_EQ(connection().statements.Count(), 1);
    const Diagnostic d = nextError(nullptr, nullptr, stmt);
    EXPECT_NE(d.message.find("(subquery)near X"), std::string::npos) << d.message;
}

// The ODBC 3 forms take a handle type. Type 4 is refused for both allocation and freeing. The
// failed allocation leaves s naming the statement, so that statement is freed afterwards and
// leaves its connection's list.
TEST_F(OdbcLifecycle, HandleFormsOfOdbcThree)
{
    PObject* e = nullptr;
    PObject* c = nullptr;
    PObject* s = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &e), SQL_SUCCESS);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, e, &c), SQL_SUCCESS);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c, &s), SQL_SUCCESS);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SQLAllocHandle(4, c, &s), SQL_ERROR);
    EXPECT_EQ(SQLFreeHandle(4, s), SQL_ERROR);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, s), SQL_SUCCESS);
    EXPECT_EQ(static_cast<DataBase*>(c)->statements.Count(), 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, e), SQL_SUCCESS);
}

} // namespace
