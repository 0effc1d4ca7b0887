// The fixture of the driver's tests through the unixODBC driver manager: the
// demo data source on a real brindle, the driver registered in odbcinst.ini,
// and an ODBC 3 environment, connection and statement for each test. Each
// test runs with rows read ahead (the default) and without (Rowsets=0).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "e2e/demo_source.h"
#include "support/brindle_process.h"

class DriverManagerTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        demo_ = DemoSource::start(error).release();
        ASSERT_NE(demo_, nullptr) << error;
        const std::string home = demo_->home();
        std::ofstream(home + "/odbcinst.ini") << "[Orla]\nDriver=" << ORLA_DRIVER_LIBRARY << "\n";
        std::ofstream(home + "/odbc.ini")
            << "[demo]\nDriver=Orla\nServerPath=" << programPath("orla-server") << "\n";
        setenv("ODBCSYSINI", home.c_str(), 1);
        setenv("ODBCINI", (home + "/odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete demo_;
        demo_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(
                      env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
            SQL_SUCCESS);
        dbc_ = connect(env_);
        ASSERT_NE(dbc_, nullptr);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override
    {
        if (stmt_ != nullptr)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (dbc_ != nullptr) {
            EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    // A connection to the data source `dsn` (one of odbc.ini), or null.
    static SQLHDBC connect(SQLHENV env, const std::string& dsn = "demo")
    {
        return connectWith(
            env, "DSN=" + dsn + ";UID=" + e2e::kUser + ";PWD=" + e2e::kPassword + GetParam());
    }

    // A connection by a whole connection string, or null (a test failure says why).
    static SQLHDBC connectWith(SQLHENV env, std::string text)
    {
        SQLHDBC dbc = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS)
            return nullptr;
        const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            ADD_FAILURE() << "connect: " << diagnostic(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            return nullptr;
        }
        return dbc;
    }

    // "SQLSTATE message" of the first diagnostic of a handle, "" when none.
    static std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle)
    {
        SQLCHAR state[6] = {};
        SQLCHAR text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
            return "";
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    }
    std::string stmtState() { return diagnostic(SQL_HANDLE_STMT, stmt_).substr(0, 5); }

    SQLRETURN exec(std::string sql)
    {
        return SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    }
    void setAttr(SQLINTEGER attribute, SQLULEN value)
    {
        ASSERT_EQ(
            SQLSetStmtAttr(stmt_, attribute, reinterpret_cast<SQLPOINTER>(value), 0), SQL_SUCCESS)
            << diagnostic(SQL_HANDLE_STMT, stmt_);
    }
    // Every row of the current result: column 1 as text each.
    std::vector<std::string> firstColumn()
    {
        std::vector<std::string> rows;
        char text[256];
        SQLLEN length = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
            EXPECT_TRUE(
                SQL_SUCCEEDED(SQLGetData(stmt_, 1, SQL_C_CHAR, text, sizeof text, &length)));
            rows.push_back(length == SQL_NULL_DATA ? "NULL" : text);
        }
        return rows;
    }

    static inline DemoSource* demo_ = nullptr;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    SQLHSTMT stmt_ = nullptr;
};

// Names the two ways a parameterized suite runs.
inline std::string readAheadName(const ::testing::TestParamInfo<const char*>& info)
{
    return info.param[0] == '\0' ? "On" : "Off";
}
