// RowsetReader: the statement text check and the reset between results.
#include "client/rowset_reader.h"

#include <cctype>
#include <string>

namespace {

// Letters, digits and underscore form a word. The cast to unsigned char keeps isalnum defined for
// bytes above 127.
bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

// Scans tokens, keeping the previous word in upper case. It answers true at the first UPDATE whose
// previous word is FOR. Whitespace and "--" comments do not reset that word, so "FOR -- x\nUPDATE"
// matches. Quoted parts and other punctuation do reset it, so "FOR 'a' UPDATE" does not.
bool RowsetReader::locksRows(std::string_view sql)
{
    std::string previous;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted text or name; a doubled quote stays inside it.
            for (++i; i < sql.size(); ++i)
                if (sql[i] == c) {
                    if (i + 1 < sql.size() && sql[i + 1] == c)
                        ++i;
                    else
                        break;
                }
            // Steps past the closing quote; an unclosed quote ends the scan with false.
            ++i;
            previous.clear();
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            while (i < sql.size() && sql[i] != '\n')
                ++i;
        } else if (isWordChar(c)) {
            std::string word;
            while (i < sql.size() && isWordChar(sql[i]))
                word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
            // Matching is case-insensitive on whole words: "for update" matches, "FOR_UPDATE" is
            // one word and does not.
            if (previous == "FOR" && word == "UPDATE")
                return true;
            previous = std::move(word);
        } else {
            if (std::isspace(static_cast<unsigned char>(c)) == 0)
                previous.clear();
            ++i;
        }
    }
    return false;
}

// The statement flags locking, named, scrollable and concurrent are left as they are, so they
// carry over to the next result. nextSize goes back to kFirstRowset.
void RowsetReader::reset()
{
    mode = Mode::Fresh;
    columns.clear();
    bound = false;
    wholeRow = false;
    replayable = true;
    attributes.clear();
    columnCount = 0;
    values.clear();
    rows = 0;
    served = 0;
    onRow = false;
    lastRowWarned = false;
    pending = 0;
    read.clear();
    pieceColumn = 0;
    pieceOffset = 0;
    pieceDone = false;
    nextSize = kFirstRowset;
    posted = false;
}
