// StatementSplitter: cuts the shell's input into SQL statements. A statement
// ends at a semicolon or a line end outside quotes ('...' or "...", a doubled
// quote staying inside); a line end inside quotes belongs to the text. Blank
// statements are dropped, and so is a statement that opens with "--": it is a
// comment up to the line end.
//
// Call order: feed (any number of times, with any cut of the input), then
// finish once for what is left after the last line end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class StatementSplitter {
public:
    // Appends every statement completed by text to out.
    void feed(std::string_view text, std::vector<std::string>& out);
    // Appends the statement still open, if any, and resets.
    void finish(std::vector<std::string>& out);

    // The statements of one whole text.
    static std::vector<std::string> split(std::string_view text);

private:
    void end(std::vector<std::string>& out);

    std::string current_;
    char quote_ = 0;
    bool comment_ = false;
};
