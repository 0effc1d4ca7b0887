// The shell's statement boundaries: semicolons and line ends outside quotes.
#include <gtest/gtest.h>

#include "statement_splitter.h"

namespace {

// One table row: the shell text given to the splitter and the statements it must yield, in order,
// without their separators.
struct SplitCase {
    const char* input;
    std::vector<std::string> statements;
};

// gtest calls this to print a parameter in test names and failure output, and only the input text
// is shown.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(std::string(c.input));
}

class StatementSplitting : public ::testing::TestWithParam<SplitCase> { };

TEST_P(StatementSplitting, CutsWhereAStatementEnds)
{
    EXPECT_EQ(StatementSplitter::split(GetParam().input), GetParam().statements);
}

// Empty or separator-only text yields nothing. Semicolons and newlines inside single or double
// quotes do not cut, and a doubled quote stays inside its string. A line beginning with -- is
// dropped up to its newline, but "- -1" in a statement is kept. An unclosed quote still yields its
// text as one statement.
INSTANTIATE_TEST_SUITE_P(Shell, StatementSplitting,
    ::testing::Values(SplitCase {"", {}}, SplitCase {" ;; \n\n", {}},
        SplitCase {"select 1", {"select 1"}},
        SplitCase {"select 1;select 2;", {"select 1", "select 2"}},
        SplitCase {"select 1\nselect 2\n", {"select 1", "select 2"}},
        SplitCase {"select ';' from t; select 2", {"select ';' from t", "select 2"}},
        SplitCase {"select 'it''s; here' from t", {"select 'it''s; here' from t"}},
        SplitCase {"select \"a;b\" from t", {"select \"a;b\" from t"}},
        SplitCase {"insert into t values ('line one\nline two')",
            {"insert into t values ('line one\nline two')"}},
        SplitCase {"-- a comment; with 'quote\nselect 1", {"select 1"}},
        SplitCase {"  -- indented comment\nselect 1 - -1", {"select 1 - -1"}},
        SplitCase {"select 'unclosed", {"select 'unclosed"}}));

// feed keeps an unfinished statement between calls and appends only completed ones to out, and
// finish flushes the rest. "select na" gives nothing, "me from t; sel" completes the first
// statement, and "ect 2" followed by finish gives the second.
TEST(StatementSplitter, StatementsCutAcrossFeedsComeOutWhole)
{
    StatementSplitter splitter;
    std::vector<std::string> out;
    splitter.feed("select na", out);
    EXPECT_TRUE(out.empty());
    splitter.feed("me from t; sel", out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "select name from t");
    splitter.feed("ect 2", out);
    splitter.finish(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], "select 2");
}

} // namespace
