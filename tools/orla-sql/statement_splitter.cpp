// StatementSplitter: statement boundaries in the shell's input.
#include "statement_splitter.h"

namespace {

std::string_view trimmed(std::string_view s)
{
    // Blanks are space, tab, CR and LF; a text of blanks only gives an empty view.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

} // namespace

void StatementSplitter::end(std::vector<std::string>& out)
{
    const std::string_view statement = trimmed(current_);
    if (!statement.empty())
        out.emplace_back(statement);
    current_.clear();
}

void StatementSplitter::feed(std::string_view text, std::vector<std::string>& out)
{
    for (const char c : text) {
        // Inside a comment every character is dropped up to and including the line end; the
        // comment's statement was already cleared.
        if (comment_) {
            comment_ = c != '\n';
            continue;
        }
        if (quote_ != 0) {
            current_.push_back(c);
            // In 'it''s', the second quote closes the quoted text and the third reopens it through
            // the check below, so the text stays whole.
            if (c == quote_)
                quote_ = 0; // a doubled quote reopens at once on the next character
            continue;
        }
        if (c == ';' || c == '\n') {
            end(out);
            continue;
        }
        // A comment starts only when the statement so far is blanks and a single '-'; in "a --b"
        // the dashes stay text.
        if (c == '-' && trimmed(current_) == "-") {
            // "--" opening a statement: a comment up to the line end.
            current_.clear();
            comment_ = true;
            continue;
        }
        if (c == '\'' || c == '"')
            quote_ = c;
        current_.push_back(c);
    }
}

void StatementSplitter::finish(std::vector<std::string>& out)
{
    end(out);
    // Resetting ends an unclosed quote or comment with the input, so the splitter can be fed again
    // from a clean state.
    quote_ = 0;
    comment_ = false;
}

std::vector<std::string> StatementSplitter::split(std::string_view text)
{
    StatementSplitter splitter;
    std::vector<std::string> out;
    splitter.feed(text, out);
    splitter.finish(out);
    return out;
}
