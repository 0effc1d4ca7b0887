// orla-sql's result rendering: aligned tables and CSV.
#include <gtest/gtest.h>

#include <sstream>

#include "result_table.h"

namespace {

// Runs one ResultTable through start, one row call per row, then end, on a fresh string stream,
// and returns all the text written. The count that end returns is stored only when `shown` is not
// null.
std::string render(OutputFormat format, std::vector<ResultColumn> columns,
    const std::vector<ResultRow>& rows, std::int64_t* shown = nullptr)
{
    std::ostringstream out;
    ResultTable table(out, format);
    table.start(std::move(columns));
    for (const ResultRow& row : rows)
        table.row(row);
    const std::int64_t n = table.end();
    if (shown)
        *shown = n;
    return out.str();
}

TEST(ResultTable, AlignsTextLeftNumbersRightAndShowsNull)
{
    std::int64_t shown = 0;
    const std::string text =
        render(OutputFormat::Aligned, {{"ID", true}, {"NAME", false}, {"AMOUNT", true}},
            {{"7", "Ann", "12.50"}, {"1042", std::nullopt, std::nullopt}, {"3", "Émile", "-0.01"}},
            &shown);
    // Each column is as wide as its widest cell: ID takes 4 from "1042", NAME takes 5 from
    // "Émile", and AMOUNT takes 6 from its header. "Émile" is two bytes longer in UTF-8, so the
    // width is counted in characters. Number columns are right-aligned and NULL cells follow their
    // column's alignment. The rule row has one dash per width character plus one per side around
    // each "+".
    EXPECT_EQ(text,
        "ID   | NAME  | AMOUNT\n"
        "-----+-------+-------\n"
        "   7 | Ann   |  12.50\n"
        "1042 | NULL  |   NULL\n"
        "   3 | Émile |  -0.01\n");
    EXPECT_EQ(shown, 3);
}

TEST(ResultTable, EmptyResultStillShowsTheHeader)
{
    // With no rows, the aligned form still writes its rule line. CSV writes only the header line,
    // ending it with CRLF where aligned output uses a bare LF.
    EXPECT_EQ(render(OutputFormat::Aligned, {{"A", false}, {"BB", true}}, {}), "A | BB\n--+---\n");
    EXPECT_EQ(render(OutputFormat::Csv, {{"A", false}, {"BB", true}}, {}), "A,BB\r\n");
}

TEST(ResultTable, CsvQuotesOnlyWhatNeedsItAndLeavesNullEmpty)
{
    const std::string text = render(OutputFormat::Csv, {{"A", false}, {"B", false}, {"C", false}},
        {{"plain", "", std::nullopt}, {"a,b", "say \"hi\"", "two\nlines"}, {"x\ry", "1", "2"}});
    // An empty string is quoted so that it differs from NULL, which stays empty. A comma, quote,
    // LF or CR forces quoting, and each inner quote is doubled.
    EXPECT_EQ(text,
        "A,B,C\r\n"
        "plain,\"\",\r\n"
        "\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n"
        "\"x\ry\",1,2\r\n");
}

TEST(ResultTable, RowsOfTheWrongWidthAreCutOrFilledWithNull)
{
    // The three-value row loses its third value, and the one-value row gets NULL for B, which CSV
    // writes as nothing.
    EXPECT_EQ(render(OutputFormat::Csv, {{"A", false}, {"B", false}}, {{"1", "2", "3"}, {"4"}}),
        "A,B\r\n1,2\r\n4,\r\n");
}

TEST(ResultTable, LongResultsKeepTheWidthsOfTheirFirstBlock)
{
    // After kBlockRows rows of width 1, "wider" is written unpadded, with no truncation, while the
    // header and rule stay one character wide.
    std::vector<ResultRow> rows(ResultTable::kBlockRows, ResultRow {"x"});
    rows.push_back({"wider"});
    const std::string text = render(OutputFormat::Aligned, {{"N", false}}, rows);
    EXPECT_EQ(text.rfind("N\n-\nx\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 8), "x\nwider\n");
}

} // namespace
