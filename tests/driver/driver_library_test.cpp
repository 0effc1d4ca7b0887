// The driver library as the driver manager sees it: what it exports, and the
// answers it gives without a server (SQLGetInfo, SQLGetFunctions, the
// environment attributes) and the connection errors found before a session
// exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include "support/temp_home.h"

namespace {

// The driver's entry points, looked up in the loaded library.
struct DriverLibrary {
    // The handle from the one dlopen in SetUp, shared by every test in the process; each pointer
    // below is typed from its header declaration, so calls through it are checked against the ODBC
    // signature, and stays null until find fills it.
    void* handle = nullptr;
    decltype(&::SQLAllocEnv) allocEnv = nullptr;
    decltype(&::SQLAllocConnect) allocConnect = nullptr;
    decltype(&::SQLAllocStmt) allocStmt = nullptr;
    decltype(&::SQLFreeConnect) freeConnect = nullptr;
    decltype(&::SQLFreeEnv) freeEnv = nullptr;
    decltype(&::SQLGetInfo) getInfo = nullptr;
    decltype(&::SQLGetFunctions) getFunctions = nullptr;
    decltype(&::SQLGetEnvAttr) getEnvAttr = nullptr;
    decltype(&::SQLSetEnvAttr) setEnvAttr = nullptr;
    decltype(&::SQLDriverConnect) driverConnect = nullptr;
    decltype(&::SQLError) error = nullptr;

    // Looks the symbol up with dlsym and casts it to the pointer's type. A miss fails the test
    // with the symbol's name, but a fatal assertion inside a helper ends only find, so SetUp goes
    // on to the remaining lookups.
    template <typename T>
    void find(T* into, const char* name)
    {
        *into = reinterpret_cast<T>(dlsym(handle, name));
        ASSERT_NE(*into, nullptr) << name;
    }
};

// Talks to the driver library directly, with no driver manager in between, so every answer here is
// the driver's own; each test starts with a fresh environment and one connection in it.
class DriverLibraryTest : public ::testing::Test {
protected:
    // The variables are set before the static dlopen below, so on the first test the library and
    // libodbcinst load with them already pointing at this test's home. Later tests reset them to
    // their own home.
    void SetUp() override
    {
        // Without the temporary home the paths below would name nothing.
        ASSERT_TRUE(home_.ok());
        // odbc.ini and odbcinst.ini of the test's own, empty.
        setenv("ODBCSYSINI", home_.path().c_str(), 1);
        setenv("ODBCINI", (home_.path() + "/odbc.ini").c_str(), 1);
        // Loaded once and never closed, as a driver manager keeps it: closing
        // would unload libodbcinst with the settings it keeps.
        static void* const library = dlopen(ORLA_DRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        // Copied from the function-local static, which is initialised once for the whole process;
        // every later test gets the same handle.
        lib_.handle = library;
        ASSERT_NE(lib_.handle, nullptr) << dlerror();
        lib_.find(&lib_.allocEnv, "SQLAllocEnv");
        lib_.find(&lib_.allocConnect, "SQLAllocConnect");
        lib_.find(&lib_.allocStmt, "SQLAllocStmt");
        lib_.find(&lib_.freeConnect, "SQLFreeConnect");
        lib_.find(&lib_.freeEnv, "SQLFreeEnv");
        lib_.find(&lib_.getInfo, "SQLGetInfo");
        lib_.find(&lib_.getFunctions, "SQLGetFunctions");
        lib_.find(&lib_.getEnvAttr, "SQLGetEnvAttr");
        lib_.find(&lib_.setEnvAttr, "SQLSetEnvAttr");
        lib_.find(&lib_.driverConnect, "SQLDriverConnect");
        lib_.find(&lib_.error, "SQLError");
        // The environment must exist before the connection;
        // EnvironmentAttributesFollowTheOdbcLayersRules relies on the environment holding this
        // connection.
        ASSERT_EQ(lib_.allocEnv(&env_), SQL_SUCCESS);
        ASSERT_EQ(lib_.allocConnect(env_, &dbc_), SQL_SUCCESS);
    }
    // The connection is freed before the environment because the driver refuses to free an
    // environment that still has one (S1010). The null checks let a test free either handle itself
    // and clear the field.
    void TearDown() override
    {
        if (dbc_ != nullptr) {
            EXPECT_EQ(lib_.freeConnect(dbc_), SQL_SUCCESS);
        }
        if (env_ != nullptr) {
            EXPECT_EQ(lib_.freeEnv(env_), SQL_SUCCESS);
        }
    }

    // The SQLSTATE of the next diagnostic of a handle, "" when none is left.
    std::string state(SQLHENV env, SQLHDBC dbc, std::string* message = nullptr)
    {
        // Five SQLSTATE characters and a NUL.
        SQLCHAR sqlState[6] = {};
        SQLCHAR text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        // SQLError takes the diagnostic from whichever of env or dbc is given and removes it, so
        // each call yields the next one; anything but SQL_SUCCESS, SQL_NO_DATA included, means
        // none left and gives "".
        if (lib_.error(env, dbc, SQL_NULL_HSTMT, sqlState, &native, text, sizeof text, &length) !=
            SQL_SUCCESS)
            return "";
        // The message text is copied out only when the caller asks for it.
        if (message != nullptr)
            *message = reinterpret_cast<char*>(text);
        return reinterpret_cast<char*>(sqlState);
    }

    // Connects dbc_ with a NUL-terminated string and no window handle. The completed string
    // written to out is dropped; completion defaults to no prompting, and tests pass other values
    // to reach the driver's check of it.
    SQLRETURN driverConnect(const std::string& text, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT)
    {
        SQLCHAR out[256];
        SQLSMALLINT outLength = 0;
        return lib_.driverConnect(dbc_, nullptr,
            reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS, out, sizeof out,
            &outLength, completion);
    }

    // A directory of this test's own, holding the empty odbc.ini and odbcinst.ini the variables in
    // SetUp name.
    testsupport::TempHome home_ {"driver-library"};
    DriverLibrary lib_;
    // Null until SetUp allocates them, so a failed SetUp leaves TearDown nothing to free.
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};

// Looks for names that must not be exported: wide-character and ODBC 3 entry points, and two
// internal symbols.
TEST_F(DriverLibraryTest, ExportsTheOdbc2EntryPointsAndNothingElse)
{
    // No SQLAllocHandle: the driver manager then treats the driver as ODBC 2
    // and maps ODBC 3 and wide-character applications onto it.
    for (const char* absent : {"SQLAllocHandle", "SQLConnectW", "SQLDriverConnectW",
             "SQLGetDiagRec", "_Z12GetInfoValuetPKcPvsPs", "CORBA_init"})
        EXPECT_EQ(dlsym(lib_.handle, absent), nullptr) << absent;
}

TEST_F(DriverLibraryTest, GetInfoAnswersFromTheTableWithItsBufferRules)
{
    // Full buffer: the six-character name and a length of 6 that leaves out the NUL.
    char text[64] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(lib_.getInfo(dbc_, SQL_DBMS_NAME, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_STREQ(text, "Zovave");
    EXPECT_EQ(length, 6);

    // A four-byte buffer keeps three characters and a NUL; the length still reports all 6, and the
    // truncation is reported as 01004.
    ASSERT_EQ(lib_.getInfo(dbc_, SQL_DBMS_NAME, text, 4, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(text, "Zov");
    EXPECT_EQ(length, 6);
    EXPECT_EQ(state(nullptr, dbc_), "01004");

    // SQL_TXN_CAPABLE is a 16-bit answer, so the buffer is an SQLUSMALLINT.
    SQLUSMALLINT small = 0;
    ASSERT_EQ(lib_.getInfo(dbc_, SQL_TXN_CAPABLE, &small, sizeof small, &length), SQL_SUCCESS);
    EXPECT_EQ(small, 4);
    // A 32-bit bitmask; a null length pointer is accepted.
    SQLUINTEGER functions = 0;
    ASSERT_EQ(lib_.getInfo(dbc_, SQL_STRING_FUNCTIONS, &functions, sizeof functions, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(functions, 0x47C79u);

    // Two bytes cannot hold this 32-bit answer, so the call fails with 22003 instead of writing
    // part of it.
    EXPECT_EQ(lib_.getInfo(dbc_, SQL_MAX_ROW_SIZE, &small, 2, &length), SQL_ERROR);
    EXPECT_EQ(state(nullptr, dbc_), "22003");
    // An info type the table does not have gives S1096; the second state() then finds nothing, so
    // each diagnostic is reported once.
    EXPECT_EQ(lib_.getInfo(dbc_, 200, text, sizeof text, &length), SQL_ERROR);
    EXPECT_EQ(state(nullptr, dbc_), "S1096");
    EXPECT_EQ(state(nullptr, dbc_), "");

    // Not yet connected: the data-source name is empty.
    ASSERT_EQ(lib_.getInfo(dbc_, SQL_DATA_SOURCE_NAME, text, sizeof text, &length), SQL_SUCCESS);
    EXPECT_STREQ(text, "");
}

// Each function's three answers (its own id, the ODBC 2 array and the ODBC 3 bitmap) must agree
// with dlsym on the library.
TEST_F(DriverLibraryTest, GetFunctionsNamesExactlyWhatIsExported)
{
    // Every ODBC 2 function and the ODBC 3 functions a driver may export: the
    // answer for each is whether the library really has it.
    const struct {
        SQLUSMALLINT function;
        const char* name;
    } functions[] = {
        {SQL_API_SQLALLOCCONNECT, "SQLAllocConnect"},
        {SQL_API_SQLALLOCENV, "SQLAllocEnv"},
        {SQL_API_SQLALLOCSTMT, "SQLAllocStmt"},
        {SQL_API_SQLBINDCOL, "SQLBindCol"},
        {SQL_API_SQLCANCEL, "SQLCancel"},
        {SQL_API_SQLCOLATTRIBUTES, "SQLColAttributes"},
        {SQL_API_SQLCONNECT, "SQLConnect"},
        {SQL_API_SQLDESCRIBECOL, "SQLDescribeCol"},
        {SQL_API_SQLDISCONNECT, "SQLDisconnect"},
        {SQL_API_SQLERROR, "SQLError"},
        {SQL_API_SQLEXECDIRECT, "SQLExecDirect"},
        {SQL_API_SQLEXECUTE, "SQLExecute"},
        {SQL_API_SQLFETCH, "SQLFetch"},
        {SQL_API_SQLFREECONNECT, "SQLFreeConnect"},
        {SQL_API_SQLFREEENV, "SQLFreeEnv"},
        {SQL_API_SQLFREESTMT, "SQLFreeStmt"},
        {SQL_API_SQLGETCURSORNAME, "SQLGetCursorName"},
        {SQL_API_SQLNUMRESULTCOLS, "SQLNumResultCols"},
        {SQL_API_SQLPREPARE, "SQLPrepare"},
        {SQL_API_SQLROWCOUNT, "SQLRowCount"},
        {SQL_API_SQLSETCURSORNAME, "SQLSetCursorName"},
        {SQL_API_SQLSETPARAM, "SQLSetParam"},
        {SQL_API_SQLTRANSACT, "SQLTransact"},
        {SQL_API_SQLCOLUMNS, "SQLColumns"},
        {SQL_API_SQLDRIVERCONNECT, "SQLDriverConnect"},
        {SQL_API_SQLGETCONNECTOPTION, "SQLGetConnectOption"},
        {SQL_API_SQLGETDATA, "SQLGetData"},
        {SQL_API_SQLGETFUNCTIONS, "SQLGetFunctions"},
        {SQL_API_SQLGETINFO, "SQLGetInfo"},
        {SQL_API_SQLGETSTMTOPTION, "SQLGetStmtOption"},
        {SQL_API_SQLGETTYPEINFO, "SQLGetTypeInfo"},
        {SQL_API_SQLPARAMDATA, "SQLParamData"},
        {SQL_API_SQLPUTDATA, "SQLPutData"},
        {SQL_API_SQLSETCONNECTOPTION, "SQLSetConnectOption"},
        {SQL_API_SQLSETSTMTOPTION, "SQLSetStmtOption"},
        {SQL_API_SQLSPECIALCOLUMNS, "SQLSpecialColumns"},
        {SQL_API_SQLSTATISTICS, "SQLStatistics"},
        {SQL_API_SQLTABLES, "SQLTables"},
        {SQL_API_SQLBROWSECONNECT, "SQLBrowseConnect"},
        {SQL_API_SQLCOLUMNPRIVILEGES, "SQLColumnPrivileges"},
        {SQL_API_SQLDATASOURCES, "SQLDataSources"},
        {SQL_API_SQLDESCRIBEPARAM, "SQLDescribeParam"},
        {SQL_API_SQLEXTENDEDFETCH, "SQLExtendedFetch"},
        {SQL_API_SQLFOREIGNKEYS, "SQLForeignKeys"},
        {SQL_API_SQLMORERESULTS, "SQLMoreResults"},
        {SQL_API_SQLNATIVESQL, "SQLNativeSql"},
        {SQL_API_SQLNUMPARAMS, "SQLNumParams"},
        {SQL_API_SQLPARAMOPTIONS, "SQLParamOptions"},
        {SQL_API_SQLPRIMARYKEYS, "SQLPrimaryKeys"},
        {SQL_API_SQLPROCEDURECOLUMNS, "SQLProcedureColumns"},
        {SQL_API_SQLPROCEDURES, "SQLProcedures"},
        {SQL_API_SQLSETPOS, "SQLSetPos"},
        {SQL_API_SQLSETSCROLLOPTIONS, "SQLSetScrollOptions"},
        {SQL_API_SQLTABLEPRIVILEGES, "SQLTablePrivileges"},
        {SQL_API_SQLDRIVERS, "SQLDrivers"},
        {SQL_API_SQLBINDPARAMETER, "SQLBindParameter"},
        {SQL_API_SQLALLOCHANDLE, "SQLAllocHandle"},
        {SQL_API_SQLFETCHSCROLL, "SQLFetchScroll"},
        {SQL_API_SQLGETENVATTR, "SQLGetEnvAttr"},
        {SQL_API_SQLSETENVATTR, "SQLSetEnvAttr"},
        {SQL_API_SQLBULKOPERATIONS, "SQLBulkOperations"},
    };
    // SQL_API_ALL_FUNCTIONS fills one SQL_TRUE or SQL_FALSE per ODBC 2 function id, for ids 0 to
    // 99.
    SQLUSMALLINT all[100];
    ASSERT_EQ(lib_.getFunctions(dbc_, SQL_API_ALL_FUNCTIONS, all), SQL_SUCCESS);
    // The ODBC 3 answer is a bitmap of 16-bit words, read with SQL_FUNC_EXISTS.
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    ASSERT_EQ(lib_.getFunctions(dbc_, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap), SQL_SUCCESS);
    for (const auto& f : functions) {
        const SQLUSMALLINT exported = dlsym(lib_.handle, f.name) != nullptr ? SQL_TRUE : SQL_FALSE;
        // 99 is neither SQL_TRUE nor SQL_FALSE, so an answer that is never written fails the
        // comparison.
        SQLUSMALLINT supported = 99;
        ASSERT_EQ(lib_.getFunctions(dbc_, f.function, &supported), SQL_SUCCESS);
        EXPECT_EQ(supported, exported) << f.name;
        EXPECT_EQ(SQL_FUNC_EXISTS(bitmap, f.function) ? SQL_TRUE : SQL_FALSE, exported) << f.name;
        // Only ids under 100 have a slot in the ODBC 2 array; the ODBC 3 ids such as
        // SQL_API_SQLALLOCHANDLE are above 1000 and are checked through the bitmap alone.
        if (f.function < 100) {
            EXPECT_EQ(all[f.function], exported) << f.name;
        }
    }
    // What real applications need is there; SQLFetchScroll comes from the
    // driver manager, which maps it onto SQLExtendedFetch.
    for (const char* needed : {"SQLExtendedFetch", "SQLPrimaryKeys", "SQLDescribeParam",
             "SQLNativeSql", "SQLMoreResults", "SQLForeignKeys", "SQLProcedures"})
        EXPECT_NE(dlsym(lib_.handle, needed), nullptr) << needed;
    // 5000 names no function, so the call fails with S1095.
    SQLUSMALLINT supported = 0;
    EXPECT_EQ(lib_.getFunctions(dbc_, 5000, &supported), SQL_ERROR);
    EXPECT_EQ(state(nullptr, dbc_), "S1095");
}

TEST_F(DriverLibraryTest, EnvironmentAttributesFollowTheOdbcLayersRules)
{
    // Integer attributes take no buffer length, hence 0.
    SQLINTEGER version = 0;
    ASSERT_EQ(lib_.getEnvAttr(env_, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    // With no SQL_ATTR_ODBC_VERSION set yet, the environment reports ODBC 2.
    EXPECT_EQ(version, SQL_OV_ODBC2);
    // The environment has a connection: the version can no longer change.
    EXPECT_EQ(lib_.setEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0),
        SQL_ERROR);
    EXPECT_EQ(state(env_, nullptr), "S1011");
    // 7 is not a version at all; it gets HY024 rather than S1011, so the value is checked before
    // the connection is.
    EXPECT_EQ(lib_.setEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(7), 0),
        SQL_ERROR);
    EXPECT_EQ(state(env_, nullptr), "HY024");
    EXPECT_EQ(lib_.freeEnv(env_), SQL_ERROR); // still has its connection
    EXPECT_EQ(state(env_, nullptr), "S1010");

    // Once the connection is gone the version may change; dbc_ is cleared so TearDown does not
    // free it a second time.
    ASSERT_EQ(lib_.freeConnect(dbc_), SQL_SUCCESS);
    dbc_ = nullptr;
    ASSERT_EQ(lib_.setEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0),
        SQL_SUCCESS);
    ASSERT_EQ(lib_.getEnvAttr(env_, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(version, SQL_OV_ODBC3);
    EXPECT_EQ(lib_.setEnvAttr(env_, SQL_ATTR_OUTPUT_NTS, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0),
        SQL_SUCCESS);
    // Connection pooling is not supported (S1C00); version is reused here only as the output
    // buffer.
    EXPECT_EQ(lib_.getEnvAttr(env_, SQL_ATTR_CONNECTION_POOLING, &version, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(state(env_, nullptr), "S1C00");
}

TEST_F(DriverLibraryTest, ConnectionErrorsBeforeAnySessionAreClearAndLeaveNoSession)
{
    // Each case gives a connection string, a completion mode, the SQLSTATE expected and a piece of
    // text its message must contain.
    const struct {
        std::string text;
        SQLUSMALLINT completion;
        const char* sqlState;
        const char* inMessage;
    } cases[] = {
        {"UID=alice;PWD=x", SQL_DRIVER_NOPROMPT, "IM007", "names no DSN"},
        {"DSN=demo;PWD={x", SQL_DRIVER_NOPROMPT, "08001", "no closing"},
        {"DSN=demo;ServerPath=/nonexistent/orla-server;PWD=hidden", SQL_DRIVER_NOPROMPT, "08001",
            "cannot start /nonexistent/orla-server"},
        {"DSN=demo;Server=localhost", SQL_DRIVER_NOPROMPT, "08001", "is not host:port"},
        {"DSN=demo", 9, "S1110", "Invalid driver completion"},
    };
    // Every case uses the same dbc_: a failed connect must leave it unconnected and usable for the
    // next attempt, which allocStmt failing with 08003 confirms.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(driverConnect(c.text, c.completion), SQL_ERROR);
        std::string message;
        EXPECT_EQ(state(nullptr, dbc_, &message), c.sqlState);
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
        // Only the third case carries PWD=hidden; its message may name the server path but must
        // never echo the password.
        EXPECT_EQ(message.find("hidden"), std::string::npos);
        SQLHSTMT stmt = nullptr;
        EXPECT_EQ(lib_.allocStmt(dbc_, &stmt), SQL_ERROR);
        EXPECT_EQ(state(nullptr, dbc_), "08003");
    }
}

} // namespace
