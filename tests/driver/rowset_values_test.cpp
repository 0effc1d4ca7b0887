// Values that come in compact rowsets, through the unixODBC driver manager
// against the demo data source: every C type an application can bind or read
// with SQLGetData gives, row after row, the same bytes, lengths, return codes
// and diagnostics as with reading ahead off — NULLs, texts and binary data cut
// to their buffers, and conversions that fail in the middle of a rowset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "driver/driver_manager_fixture.h"

namespace {

class RowsetValuesTest : public DriverManagerTest {
protected:
    // What the application saw of every fetch of `sql` with each column read
    // in `cType` into `bufferLength` bytes: bound (every column) or with
    // SQLGetData; per row the return code, the first SQLSTATE, and per
    // column the bytes written, the length or indicator and the read's code.
    static std::vector<std::string> readAll(
        SQLHDBC dbc, const std::string& sql, SQLSMALLINT cType, SQLLEN bufferLength, bool getData)
    {
        SQLHSTMT stmt = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        std::string text = sql;
        EXPECT_EQ(
            SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS), SQL_SUCCESS);
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
        constexpr std::size_t kRoom = 64;
        std::vector<std::vector<unsigned char>> buffers(columns);
        std::vector<SQLLEN> lengths(columns);
        for (SQLSMALLINT c = 0; c < columns; ++c) {
            buffers[c].assign(kRoom, 0xAA);
            if (!getData) {
                EXPECT_EQ(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), cType,
                              buffers[c].data(), bufferLength, &lengths[c]),
                    SQL_SUCCESS);
            }
        }
        std::vector<std::string> seen;
        for (int guard = 0; guard < 1000; ++guard) {
            for (SQLSMALLINT c = 0; c < columns; ++c) {
                buffers[c].assign(kRoom, 0xAA);
                lengths[c] = 12345;
            }
            const SQLRETURN rc = SQLFetch(stmt);
            std::string row = "rc " + std::to_string(rc) + " " + state(stmt);
            if (rc == SQL_NO_DATA)
                break;
            for (SQLSMALLINT c = 0; c < columns && getData && SQL_SUCCEEDED(rc); ++c) {
                const SQLRETURN read = SQLGetData(stmt, static_cast<SQLUSMALLINT>(c + 1), cType,
                    buffers[c].data(), bufferLength, &lengths[c]);
                row += " [" + std::to_string(read) + " " + state(stmt) + "]";
            }
            for (SQLSMALLINT c = 0; c < columns; ++c) {
                row += " |" + std::to_string(lengths[c]) + ":";
                for (std::size_t i = 0; i < kRoom; ++i) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02X", buffers[c][i]);
                    row += hex;
                }
            }
            seen.push_back(row);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return seen;
    }

    static std::string state(SQLHSTMT stmt)
    {
        return diagnostic(SQL_HANDLE_STMT, stmt).substr(0, 5);
    }
};

TEST_P(RowsetValuesTest, EveryCTypeReadsAsWithoutReadingAhead)
{
    SQLHDBC rowByRow = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &rowByRow), SQL_SUCCESS);
    std::string text =
        std::string("DSN=demo;UID=") + e2e::kUser + ";PWD=" + e2e::kPassword + ";Rowsets=0";
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLDriverConnect(rowByRow, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));

    const std::string sql = "SELECT * FROM ORDERS";
    struct Case {
        SQLSMALLINT cType;
        SQLLEN bufferLength;
    } cases[] = {
        {SQL_C_CHAR, 64},
        {SQL_C_CHAR, 4}, // cut texts
        {SQL_C_WCHAR, 64},
        {SQL_C_WCHAR, 6},
        {SQL_C_BINARY, 64},
        {SQL_C_BINARY, 3}, // cut binary data
        {SQL_C_SLONG, 0},
        {SQL_C_ULONG, 0},
        {SQL_C_SSHORT, 0},
        {SQL_C_USHORT, 0},
        {SQL_C_FLOAT, 0},
        {SQL_C_DOUBLE, 0},
        {SQL_C_SBIGINT, 0},
        {SQL_C_UBIGINT, 0},
        {SQL_C_TINYINT, 0},
        {SQL_C_STINYINT, 0},
        {SQL_C_UTINYINT, 0},
        {SQL_C_BIT, 0},
        {SQL_C_TYPE_DATE, 0},
        {SQL_C_TYPE_TIME, 0},
        {SQL_C_TYPE_TIMESTAMP, 0},
        {SQL_C_DEFAULT, 64},
    };
    for (const Case& c : cases)
        for (const bool getData : {false, true}) {
            SCOPED_TRACE("C type " + std::to_string(c.cType) + " into " +
                std::to_string(c.bufferLength) + (getData ? " with SQLGetData" : " bound"));
            const std::vector<std::string> expected =
                readAll(rowByRow, sql, c.cType, c.bufferLength, getData);
            ASSERT_GT(expected.size(), 10u);
            const std::vector<std::string> got =
                readAll(dbc_, sql, c.cType, c.bufferLength, getData);
            EXPECT_EQ(got.size(), expected.size());
            // The first row that differs tells the fault.
            for (std::size_t row = 0; row < got.size() && row < expected.size(); ++row)
                if (got[row] != expected[row]) {
                    ADD_FAILURE() << "row " << row << "\n got:      " << got[row]
                                  << "\n expected: " << expected[row];
                    break;
                }
        }
    EXPECT_EQ(SQLDisconnect(rowByRow), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, rowByRow);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, RowsetValuesTest, ::testing::Values(""), readAheadName);

} // namespace
