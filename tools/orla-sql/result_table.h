// ResultTable: how orla-sql shows one result set.
//
// Aligned: a header, a rule, then the rows in columns as wide as their widest
// value (numbers right-aligned, text left-aligned, NULL shown as "NULL"). Rows
// are held back in blocks of kBlockRows so that widths fit the data; a longer
// result keeps the widths of its first block and simply overflows them.
// Csv: a header line, then each row as it arrives (RFC 4180: fields holding a
// comma, a quote or a line end are quoted, quotes doubled; NULL is an empty
// field, an empty text is ""), lines ending in CRLF.
//
// Call order: start, then row for each row, then end. The table never owns the
// stream it writes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum class OutputFormat { Aligned, Csv };

struct ResultColumn {
    std::string name;
    bool numeric = false; // right-aligned in the aligned format
};

using ResultRow = std::vector<std::optional<std::string>>; // nullopt is NULL

class ResultTable {
public:
    static constexpr std::size_t kBlockRows = 1000;

    ResultTable(std::ostream& out, OutputFormat format) : out_(out), format_(format) { }

    void start(std::vector<ResultColumn> columns);
    // Values beyond the column count are ignored; missing ones show as NULL.
    void row(const ResultRow& values);
    // Writes what is held back. Returns the number of rows shown.
    std::int64_t end();

private:
    void flushBlock();
    // Column names (header) are always left-aligned.
    void writeAligned(const std::vector<std::optional<std::string>>& cells, bool header);
    void writeCsv(const std::vector<std::optional<std::string>>& cells);
    void writeRule();

    std::ostream& out_;
    OutputFormat format_;
    std::vector<ResultColumn> columns_;
    std::vector<std::size_t> widths_;
    std::vector<ResultRow> block_;
    bool widthsFixed_ = false;
    std::int64_t rows_ = 0;
};

// The width of a text on a terminal: its UTF-8 characters (continuation bytes
// do not count).
std::size_t displayWidth(const std::string& text);
