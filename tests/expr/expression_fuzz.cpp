// Fuzz entry: any bytes as the text of one expression over the in-memory
// statement: lexed, classified, parsed, evaluated, copied and printed; the
// printed text is parsed and evaluated again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "expr_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    expr_test::TestScope scope;
    scope.Set("T", "A", "123.45");
    scope.Set("T", "NAME", "abc");
    scope.Set("T", "BORN", "20100131");
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool aggregates : {true, false}) {
        auto expression = scope.Parse(text, aggregates);
        if (expression == nullptr || !expression->valid)
            continue;
        expr_test::ValueText(*expression);
        Expression copy(*expression);
        expr_test::ValueText(copy);
        PString printed;
        expression->toString(printed);
        auto again = scope.Parse(printed.gets(), aggregates);
        if (again != nullptr && again->valid)
            expr_test::ValueText(*again);
    }
    return 0;
}
