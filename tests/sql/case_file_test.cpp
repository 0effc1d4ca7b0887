// The case-file reader and the row comparison that the SQL case driver rests on.
#include <gtest/gtest.h>

#include "case_file.h"

namespace {

using sqlcases::Case;
using sqlcases::CompareRows;
using sqlcases::ParseCases;

// The three cases cover most directives. The first has a pending mark, a two-line statement,
// ordered rows, a NULL and a quoted cell. The second has params with a NULL and a columns list,
// and a blank line right after "rows:" so that no row is expected. The third expects an error.
const char* const kFile = R"(# accounts
-- case: first
-- pending: waits for joins
SELECT A,
       B FROM T
rows ordered:
1 | x
NULL | '  y'

-- case: empty
-- params: 5 | NULL
-- columns: A | B
SELECT A, B FROM T WHERE A = ?
rows:

-- case: bad
SELECT A FROM T WHRE A = 1
error: 37000
)";

TEST(CaseFile, ReadsEveryPartOfACase)
{
    std::string error;
    const std::vector<Case> cases = ParseCases("f", kFile, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0].name, "first");
    EXPECT_EQ(cases[0].line, 2);
    EXPECT_EQ(cases[0].pending, "waits for joins");
    // Each statement line loses its leading blanks ("       B FROM T" becomes "B FROM T"), and the
    // lines are joined with a single newline.
    EXPECT_EQ(cases[0].sql, "SELECT A,\nB FROM T");
    EXPECT_TRUE(cases[0].ordered);
    ASSERT_EQ(cases[0].rows.size(), 2u);
    EXPECT_EQ(cases[0].rows[0][1].text, "x");
    EXPECT_TRUE(cases[0].rows[1][0].null);
    EXPECT_TRUE(cases[0].rows[1][1].exact);
    // The quotes are dropped but the two leading blanks are kept, because a quoted cell is
    // compared untrimmed.
    EXPECT_EQ(cases[0].rows[1][1].text, "  y");

    EXPECT_FALSE(cases[1].ordered);
    EXPECT_TRUE(cases[1].rows.empty());
    ASSERT_EQ(cases[1].params.size(), 2u);
    EXPECT_EQ(cases[1].params[0].text, "5");
    EXPECT_TRUE(cases[1].params[1].null);
    ASSERT_TRUE(cases[1].columns.has_value());
    EXPECT_EQ(*cases[1].columns, (std::vector<std::string> {"A", "B"}));

    EXPECT_EQ(cases[2].error, "37000");
    EXPECT_TRUE(cases[2].rows.empty());
}

// The reader appends ".sql" to the file name "f" in its messages, and each entry is checked only
// as a prefix of the error.
TEST(CaseFile, MalformedFilesNameTheLine)
{
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"-- case: a\nSELECT 1\n", "f.sql:2: the last case has no \"rows:\" or \"error:\""},
        {"-- case: a\nSELECT 1\n-- case: b\n", "f.sql:3: the case before has no"},
        {"-- case: a\nSELECT 1\nerror: 37\n", "f.sql:3: an SQLSTATE has five characters"},
        {"-- case: a\nSELECT 1\nrows:\n\n-- case: a\n", "f.sql:5: case name \"a\" is used twice"},
        {"SELECT 1\n", "f.sql:1: text outside a case"},
        {"-- case: a\n-- pendng: x\n", "f.sql:2: unknown directive"},
        {"-- case: a\nrows:\n", "f.sql:2: rows before the statement"},
        {"-- case: a\nSELECT 1\nrows:\n1\n1 | 2\n", "f.sql:1: case \"a\": rows with different"},
    };
    for (const auto& b : bad) {
        std::string error;
        EXPECT_TRUE(ParseCases("f", b.text, error).empty()) << b.text;
        // rfind(prefix, 0) == 0 holds only when the error begins with the expected text, so the
        // tail of a message may change freely.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << error;
    }
}

// A null pointer stands for SQL NULL; any other pointer gives a text cell with exact left false,
// as a fetched value would be.
sqlcases::Row row(std::initializer_list<const char*> cells)
{
    sqlcases::Row r;
    for (const char* c : cells) {
        sqlcases::Cell cell;
        cell.null = c == nullptr;
        cell.text = c != nullptr ? c : "";
        r.push_back(cell);
    }
    return r;
}

// Wraps the row text in a one-case file whose statement is just "S". If parsing yields no case,
// at() throws, and GoogleTest reports that as a failure of the test.
Case expect(bool ordered, const char* rows)
{
    std::string error;
    std::vector<Case> cases = ParseCases("f",
        std::string("-- case: c\nS\n") + (ordered ? "rows ordered:\n" : "rows:\n") + rows, error);
    EXPECT_EQ(error, "");
    return cases.at(0);
}

TEST(CaseFile, UnorderedRowsCountDuplicatesAndShowTheDifference)
{
    // "1 | a" is expected twice, so the unordered match counts duplicates and an actual result
    // must carry it twice too.
    const Case c = expect(false, "1 | a\n1 | a\n2 | NULL\n");
    EXPECT_EQ(CompareRows(c, {row({"2", nullptr}), row({"1", "a"}), row({"1", "a"})}), "");
    // Trailing or leading blanks of a value are not compared unless quoted.
    EXPECT_EQ(CompareRows(c, {row({" 2", nullptr}), row({"1", "a "}), row({"1", "a"})}), "");
    // With one duplicate dropped, the report lists that copy as missing and shows "(no rows)"
    // under unexpected.
    const std::string lost = CompareRows(c, {row({"2", nullptr}), row({"1", "a"})});
    EXPECT_NE(lost.find("missing:\n    1 | a\n  unexpected:\n    (no rows)"), std::string::npos)
        << lost;
    // NULL is not the text NULL, nor an empty text.
    EXPECT_NE(CompareRows(c, {row({"2", "NULL"}), row({"1", "a"}), row({"1", "a"})}), "");
    EXPECT_NE(CompareRows(c, {row({"2", ""}), row({"1", "a"}), row({"1", "a"})}), "");
    // A row with an extra column fails even though its first two cells match.
    EXPECT_NE(CompareRows(c, {row({"2", nullptr, "x"}), row({"1", "a"}), row({"1", "a"})}), "");
    EXPECT_NE(CompareRows(c, {}), "");
}

TEST(CaseFile, OrderedRowsCompareByPositionAndQuotedCellsExactly)
{
    // The quoted ' x' keeps its leading blank, so " x" matches it below while "x" does not.
    const Case c = expect(true, "1 | ' x'\n2 | y\n");
    EXPECT_EQ(CompareRows(c, {row({"1", " x"}), row({"2", "y"})}), "");
    EXPECT_NE(CompareRows(c, {row({"1", "x"}), row({"2", "y"})}), "");
    const std::string swapped = CompareRows(c, {row({"2", "y"}), row({"1", " x"})});
    // Row positions in the report count from 1; the swap already differs at the first row.
    EXPECT_EQ(swapped.rfind("rows differ from row 1 on", 0), 0u) << swapped;
    EXPECT_NE(CompareRows(c, {row({"1", " x"}), row({"2", "y"}), row({"3", "z"})}), "");
    // A blank line right after "rows ordered:" expects no row, so an empty result agrees.
    EXPECT_EQ(CompareRows(expect(true, "\n"), {}), "");
}

} // namespace
