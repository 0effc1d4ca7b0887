// ResultTable: aligned and CSV rendering of result sets.
#include "result_table.h"

#include <algorithm>

namespace {

// Aligned output shows null cells as this text, while CSV leaves the field empty.
const std::string kNullText = "NULL";

const std::string& shown(const std::optional<std::string>& cell)
{
    return cell ? *cell : kNullText;
}

// Empty text is quoted as "" so that it differs from a null cell, which CSV writes as nothing.
bool needsQuotes(const std::string& text)
{
    return text.empty() || text.find_first_of(",\"\r\n") != std::string::npos;
}

} // namespace

// The count skips UTF-8 continuation bytes (10xxxxxx), so each multibyte character counts once.
// For example, "é" is two bytes and counts as 1.
std::size_t displayWidth(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(),
        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Widths start at the header names. In CSV the header row is written at once.
void ResultTable::start(std::vector<ResultColumn> columns)
{
    columns_ = std::move(columns);
    widths_.assign(columns_.size(), 0);
    for (std::size_t i = 0; i < columns_.size(); ++i)
        widths_[i] = displayWidth(columns_[i].name);
    block_.clear();
    widthsFixed_ = false;
    rows_ = 0;
    if (format_ == OutputFormat::Csv) {
        std::vector<std::optional<std::string>> header;
        for (const ResultColumn& column : columns_)
            header.emplace_back(column.name);
        writeCsv(header);
    }
}

void ResultTable::row(const ResultRow& values)
{
    // Each row is fitted to the column count: extra values are dropped and missing cells stay
    // null.
    ResultRow cells(columns_.size());
    for (std::size_t i = 0; i < cells.size() && i < values.size(); ++i)
        cells[i] = values[i];
    ++rows_;
    if (format_ == OutputFormat::Csv) {
        writeCsv(cells);
        return;
    }
    // Once the first block has fixed the widths, later cells are written as they are, so longer
    // cells are not padded to match and push the columns out.
    if (widthsFixed_) {
        writeAligned(cells, false);
        return;
    }
    for (std::size_t i = 0; i < cells.size(); ++i)
        widths_[i] = std::max(widths_[i], displayWidth(shown(cells[i])));
    block_.push_back(std::move(cells));
    // Aligned rows are held until `kBlockRows` of them have widened the columns, and then the
    // header and the block are printed.
    if (block_.size() >= kBlockRows)
        flushBlock();
}

std::int64_t ResultTable::end()
{
    // A partial block is flushed here, so the header appears even when there are no rows.
    if (format_ == OutputFormat::Aligned && !widthsFixed_)
        flushBlock();
    return rows_;
}

void ResultTable::flushBlock()
{
    if (!widthsFixed_) {
        std::vector<std::optional<std::string>> header;
        for (const ResultColumn& column : columns_)
            header.emplace_back(column.name);
        writeAligned(header, true);
        writeRule();
        widthsFixed_ = true;
    }
    for (const ResultRow& cells : block_)
        writeAligned(cells, false);
    block_.clear();
}

void ResultTable::writeAligned(const std::vector<std::optional<std::string>>& cells, bool header)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string& text = shown(cells[i]);
        const std::size_t width = displayWidth(text);
        const std::string pad(width < widths_[i] ? widths_[i] - width : 0, ' ');
        if (i > 0)
            line += " | ";
        const bool last = i + 1 == cells.size();
        // Numeric data cells are right-aligned, while headers and other cells are left-aligned.
        // The last left-aligned cell gets no trailing padding.
        if (columns_[i].numeric && !header)
            line += pad + text;
        else
            line += last ? text : text + pad;
    }
    out_ << line << "\n";
}

void ResultTable::writeRule()
{
    std::string line;
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        if (i > 0)
            line += "-+-";
        line.append(widths_[i], '-');
    }
    out_ << line << "\n";
}

void ResultTable::writeCsv(const std::vector<std::optional<std::string>>& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += ',';
        if (!cells[i])
            continue;
        const std::string& text = *cells[i];
        if (!needsQuotes(text)) {
            line += text;
            continue;
        }
        line += '"';
        for (char c : text) {
            // Embedded quotes are doubled, so `a"b` becomes `"a""b"`.
            if (c == '"')
                line += '"';
            line += c;
        }
        line += '"';
    }
    // CSV lines end with CRLF.
    out_ << line << "\r\n";
}
