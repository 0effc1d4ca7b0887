// Fuzz entry: arbitrary bytes as the text of a search condition, through the
// lexer, the classification pass, the expression and the condition parsers,
// then evaluation over the test row. A condition that parses must print as
// text that parses again to the same truth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "where_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    using where_test::Row;
    Row row;
    row.Set("QTY", "42");
    row.Set("PRICE", "-3.5");
    row.Set("NAME", "SMITH");
    row.Set("DT", "20240131");
    row.Set("CODE", "A%B_C");
    row.Set("NOTE", nullptr);
    row.Set("K", "7");
    where_test::FakeSubqueries subqueries;

    const std::string text(reinterpret_cast<const char*>(data), size);
    auto where = row.NewWhere(&subqueries);
    if (row.Parse(*where, text) != 0)
        return 0;
    std::int32_t truth = -1;
    if (where->Eval(row.u, truth) != 0)
        return 0;

    PString printed;
    where->toString(printed);
    auto again = row.NewWhere(&subqueries);
    const std::string second(printed.gets(), static_cast<std::size_t>(printed.length()));
    row.diagnostics.clear();
    if (row.Parse(*again, second, LexSource::Internal) != 0) {
        // Printing may add parentheses (around sums, around OR groups); past
        // the nesting bound the text is refused like any deep text. Anything
        // else is printed text that does not read back.
        const std::string why = row.LastError();
        if (why != "Too many nested parentheses" && why != "Expression nested too deeply")
            std::abort();
        return 0;
    }
    std::int32_t secondTruth = -1;
    if (again->Eval(row.u, secondTruth) != 0 || secondTruth != truth)
        std::abort(); // printed text with another meaning
    return 0;
}
