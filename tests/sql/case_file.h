// SQL case files: the reader of the case-file format and the comparison of a
// result with a case's expected rows. A case file holds cases one after the
// other:
//
//   # a comment line (ignored anywhere outside a row list)
//   -- case: name                 starts a case; names are unique in the file
//   -- pending: why               optional: the feature is not there yet
//   -- params: 101 | NORT         optional: values for the ? markers (NULL for NULL)
//   -- before: CREATE VIEW ...    optional, repeatable: a statement run first on
//                                 the same connection, which must succeed
//   -- columns: A | B             optional: the result's column names
//   SELECT ...                    the statement, one or more lines
//   rows:                         expected rows in any order, one per line,
//   101 | Alder | NULL            cells separated by "|"; an empty list (a
//                                 blank line right after "rows:") expects no row
//   (or "rows ordered:" for rows in exactly this order, or "error: 37000"
//   for a statement that fails with that SQLSTATE at execution or fetch)
//
// A row list ends at a blank line or at the next "-- case:". Cells are compared
// after trimming blanks on both sides; a cell written in single quotes ('  x',
// 'NULL') is compared exactly, blanks and all, as text; NULL unquoted is the
// SQL NULL.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sqlcases {

// One cell of a result or of an expected row.
struct Cell {
    bool null = false;
    bool exact = false; // expected cells only: written in quotes, compared untrimmed
    std::string text;   // the value's characters when not NULL
};

using Row = std::vector<Cell>;

struct Case {
    std::string file; // the case file's name without folder and extension
    std::string name;
    int line = 0;        // line of "-- case:" in the file
    std::string pending; // empty when the case must pass
    std::string sql;
    std::vector<Cell> params;
    std::vector<std::string> before; // statements run first, in order
    std::optional<std::vector<std::string>> columns;
    bool ordered = false;
    std::string error;     // expected SQLSTATE; empty when rows are expected
    std::vector<Row> rows; // expected rows when no error is expected
};

// Reads the cases of one file's text. On a malformed file returns no cases and
// sets `error` to "file:line: what is wrong".
std::vector<Case> ParseCases(const std::string& file, const std::string& text, std::string& error);

// Reads every "*.sql" file of a folder (in name order) into one list. Sets
// `error` to the first problem (a file that does not parse, or no case at all).
std::vector<Case> LoadCaseFolder(const std::string& folder, std::string& error);

// Compares a result with the case's expectation. Returns "" when they agree,
// else a report that shows the expected and the actual rows and what differs.
std::string CompareRows(const Case& c, const std::vector<Row>& actual);

// A row as case-file text: cells joined by " | ", NULL as NULL.
std::string FormatRow(const Row& row);

} // namespace sqlcases
