// Case files: reading the format and comparing results with it.
#include "case_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace sqlcases {

namespace {

std::string Trim(const std::string& s)
{
    // Strips spaces, tabs and carriage returns from both ends, so lines with CRLF endings read the
    // same. A blank line gives "".
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    // When s is shorter than prefix, compare sees fewer characters and reports a difference, so
    // the result is false.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Splits at "|" outside single quotes; each cell is trimmed, read as NULL, as
// a quoted exact text or as plain text.
std::vector<Cell> SplitCells(const std::string& line)
{
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (char ch : line) {
        // A quote flips the state and stays in the cell's text; the check below strips the quotes.
        // For example "1 | 'x|y' | NULL" gives three cells: plain "1", exact "x|y" and null.
        if (ch == '\'')
            quoted = !quoted;
        if (ch == '|' && !quoted) {
            parts.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    parts.push_back(current);
    std::vector<Cell> cells;
    for (const std::string& part : parts) {
        const std::string t = Trim(part);
        Cell cell;
        // Only the bare word NULL is null; "'NULL'" is the text NULL.
        if (t == "NULL") {
            cell.null = true;
        } else if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
            cell.exact = true;
            cell.text = t.substr(1, t.size() - 2);
        } else {
            cell.text = t;
        }
        cells.push_back(cell);
    }
    return cells;
}

bool CellMatches(const Cell& expected, const Cell& actual)
{
    // A null cell matches only a null. An exact cell must equal the actual text verbatim, while a
    // plain cell "a" also matches an actual " a ".
    if (expected.null || actual.null)
        return expected.null == actual.null;
    return expected.exact ? expected.text == actual.text : expected.text == Trim(actual.text);
}

bool RowMatches(const Row& expected, const Row& actual)
{
    if (expected.size() != actual.size())
        return false;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (!CellMatches(expected[i], actual[i]))
            return false;
    return true;
}

std::string FormatCell(const Cell& cell)
{
    if (cell.null)
        return "NULL";
    // Quotes are added where the bare form would read back as a different cell: an exact cell, the
    // text NULL, text with space at either end, or text containing a pipe.
    if (cell.exact || cell.text == "NULL" || cell.text != Trim(cell.text) ||
        cell.text.find('|') != std::string::npos)
        return "'" + cell.text + "'";
    return cell.text;
}

std::string FormatRows(const std::vector<Row>& rows)
{
    std::string out;
    for (const Row& row : rows)
        out += "    " + FormatRow(row) + "\n";
    // An empty list prints a marker line, so neither section of a report is blank.
    return rows.empty() ? "    (no rows)\n" : out;
}

} // namespace

std::string FormatRow(const Row& row)
{
    std::string out;
    // Cells are joined with " | ", the separator SplitCells reads.
    for (std::size_t i = 0; i < row.size(); ++i)
        out += (i == 0 ? "" : " | ") + FormatCell(row[i]);
    return out;
}

std::vector<Case> ParseCases(const std::string& file, const std::string& text, std::string& error)
{
    // Between is outside any case. Statement runs from a "-- case:" line and gathers directives
    // and SQL. Rows runs from a rows line to a blank line, while "error:" returns straight to
    // Between.
    enum class Mode { Between, Statement, Rows };
    std::vector<Case> cases;
    std::map<std::string, int> names;
    Mode mode = Mode::Between;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // lineNo is captured by reference, so the message names the line being read, or the case's
    // line where it is set first. Any failure returns no cases.
    auto fail = [&](const std::string& what) {
        error = file + ".sql:" + std::to_string(lineNo) + ": " + what;
        return std::vector<Case> {};
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        if (StartsWith(line, "-- case:")) {
            // A new case may end a Rows section without a blank line. Only a case still waiting
            // for its result is an error.
            if (mode == Mode::Statement)
                return fail("the case before has no \"rows:\" or \"error:\"");
            Case c;
            c.file = file;
            c.name = Trim(line.substr(8));
            c.line = lineNo;
            if (c.name.empty())
                return fail("a case needs a name");
            if (!names.emplace(c.name, lineNo).second)
                return fail("case name \"" + c.name + "\" is used twice");
            cases.push_back(std::move(c));
            mode = Mode::Statement;
            continue;
        }
        if (mode == Mode::Rows) {
            if (line.empty()) {
                mode = Mode::Between;
                continue;
            }
            // Inside rows, '#' lines are skipped as comments; an empty line has already ended the
            // section.
            if (line[0] == '#')
                continue;
            cases.back().rows.push_back(SplitCells(line));
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        if (mode == Mode::Between)
            return fail("text outside a case: " + line);
        Case& c = cases.back();
        if (StartsWith(line, "-- pending:")) {
            c.pending = Trim(line.substr(11));
            if (c.pending.empty())
                return fail("a pending mark needs its reason");
        } else if (StartsWith(line, "-- before:")) {
            c.before.push_back(Trim(line.substr(10)));
            if (c.before.back().empty())
                return fail("a before line needs its statement");
        } else if (StartsWith(line, "-- params:")) {
            // Params keep the null and exact marks, while columns keep only each cell's text.
            c.params = SplitCells(line.substr(10));
        } else if (StartsWith(line, "-- columns:")) {
            std::vector<std::string> names;
            for (const Cell& cell : SplitCells(line.substr(11)))
                names.push_back(cell.text);
            c.columns = names;
        } else if (StartsWith(line, "--")) {
            return fail("unknown directive: " + line);
        } else if (line == "rows:" || line == "rows ordered:") {
            if (c.sql.empty())
                return fail("rows before the statement");
            // "rows ordered:" makes CompareRows compare row by row in order; "rows:" ignores
            // order.
            c.ordered = line == "rows ordered:";
            mode = Mode::Rows;
        } else if (StartsWith(line, "error:")) {
            if (c.sql.empty())
                return fail("error before the statement");
            c.error = Trim(line.substr(6));
            // An SQLSTATE such as "42S02" has exactly five characters after trimming.
            if (c.error.size() != 5)
                return fail("an SQLSTATE has five characters");
            mode = Mode::Between;
        } else {
            // Statement lines are trimmed and joined with newlines.
            c.sql += (c.sql.empty() ? "" : "\n") + Trim(raw);
        }
    }
    // Text ending in Rows is allowed. Ending in Statement means the last case has no result.
    if (mode == Mode::Statement)
        return fail("the last case has no \"rows:\" or \"error:\"");
    for (const Case& c : cases) {
        // Every row must have as many cells as the first one. The error points at the case's
        // header line.
        for (const Row& row : c.rows)
            if (row.size() != c.rows.front().size()) {
                lineNo = c.line;
                return fail("case \"" + c.name + "\": rows with different cell counts");
            }
    }
    return cases;
}

std::vector<Case> LoadCaseFolder(const std::string& folder, std::string& error)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // Only .sql files directly in the folder are read, sorted by path so case order is stable. A
    // folder that cannot be read leaves the list empty, and its message ends up in the no-case
    // error.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".sql")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Case> all;
    for (const auto& path : files) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<Case> cases = ParseCases(path.stem().string(), text.str(), error);
        // error acts as the failure flag, so it must be empty on entry; the first file that fails
        // stops the load.
        if (!error.empty())
            return {};
        all.insert(all.end(), cases.begin(), cases.end());
    }
    if (all.empty())
        error = "no case in " + folder + (ec ? ": " + ec.message() : "");
    return all;
}

std::string CompareRows(const Case& c, const std::vector<Row>& actual)
{
    std::ostringstream report;
    if (c.ordered) {
        bool same = c.rows.size() == actual.size();
        // first counts the leading rows that match, which makes first + 1 the row where they part.
        // Expected a, b, c against actual a, x reports row 2.
        std::size_t first = 0;
        while (first < std::min(c.rows.size(), actual.size()) &&
            RowMatches(c.rows[first], actual[first]))
            ++first;
        // When the sizes are equal, the rows are the same only if every row matched.
        same = same && first == actual.size();
        if (same)
            return "";
        report << "rows differ from row " << first + 1 << " on (expected " << c.rows.size()
               << " rows, got " << actual.size() << ")\n";
    } else {
        // Each actual row takes the first unused expected row it matches.
        std::vector<bool> used(c.rows.size(), false);
        std::vector<Row> unexpected;
        for (const Row& row : actual) {
            bool found = false;
            // The match is greedy. With duplicates the counts must agree: expected a, a against
            // actual a leaves one a missing.
            for (std::size_t i = 0; i < c.rows.size() && !found; ++i)
                if (!used[i] && RowMatches(c.rows[i], row))
                    used[i] = found = true;
            if (!found)
                unexpected.push_back(row);
        }
        std::vector<Row> missing;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            if (!used[i])
                missing.push_back(c.rows[i]);
        if (missing.empty() && unexpected.empty())
            return "";
        report << "rows differ (expected " << c.rows.size() << " rows, got " << actual.size()
               << ")\n  missing:\n"
               << FormatRows(missing) << "  unexpected:\n"
               << FormatRows(unexpected);
    }
    // Both kinds of difference end with the full expected and actual lists.
    report << "  expected:\n" << FormatRows(c.rows) << "  actual:\n" << FormatRows(actual);
    return report.str();
}

} // namespace sqlcases
