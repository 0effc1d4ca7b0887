// A connected data source for the catalog tests: a real brindle serving the
// demo tables and the small tables of tests/catalog/data (PART_LIST with keys
// over several fields, a duplicate key and a key on a signed field;
// PARTXLIST; GHOST, whose data file is never loaded), with their
// dictionaries copied into a temporary HOME so that a test can break one.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/typed_list.h"
#include "dict/source_fixture.h"

class DataBase;
class SqlParser;
class StmtRel;

namespace cattest {

using Row = std::vector<std::string>;

// Every visible row of a result positioned before its first row: texts
// without trailing blanks, numbers in decimal, "NULL" for NULL.
std::vector<Row> Rows(StmtRel& result);
// The column names of the result's visible columns.
Row ColumnNames(StmtRel& result);

class CatalogTest : public ::testing::Test {
protected:
    CatalogTest();
    ~CatalogTest() override;
    void SetUp() override;

    // A new connection whose settings section holds `settings` lines, on the
    // dictionaries of `folder` (DictionaryFolder() when empty); the statement
    // is made on it.
    void Connect(const std::string& settings = "", const std::string& folder = "");
    // The dictionary folder of the connection.
    std::string DictionaryFolder() const;

    dicttest::TempHome home;
    std::unique_ptr<e2e::Brindle> server;
    std::unique_ptr<DataBase> db;
    std::unique_ptr<SqlParser> statement;
    std::unique_ptr<StmtRel> result;
    PCopyList<StmtAttr> columns;
};

} // namespace cattest
