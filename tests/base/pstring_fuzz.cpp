// Fuzz entry: drives PString and PList operations from arbitrary bytes and
// checks the invariants callers rely on (terminated text, length bounds).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/piterator.h"
#include "base/plist.h"
#include "base/pstring.h"

namespace {

// Reads one byte, 0 at the end of the input.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const { return at < size; }
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    std::int32_t small() { return static_cast<std::int32_t>(static_cast<std::int8_t>(next())); }
};

void check(const PString& s)
{
    if (s.gets() == nullptr || s.length() < 0 || s.gets()[s.length()] != '\0')
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in {data, size};
    // Text taken from the input: up to 32 bytes, terminated.
    auto text = [&in](std::vector<char>& out) {
        const std::size_t n = in.next() % 33;
        out.assign(n + 1, '\0');
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<char>(in.next());
        return out.data();
    };
    PString s;
    PString other("seed");
    PList list;
    PIterator iterator(list);
    std::vector<char> buffer;
    for (int steps = 0; in.more() && steps < 256; ++steps) {
        switch (in.next() % 16) {
        case 0: s.puts(text(buffer)); break;
        case 1: {
            // A counted copy reads exactly n bytes: the caller owns that many.
            const char* t = text(buffer);
            s.puts(t, in.small() % static_cast<std::int32_t>(buffer.size() + 1));
            break;
        }
        case 2: s.concat(text(buffer), in.small()); break;
        case 3: s = s(in.small(), in.small()); break;
        case 4: s[in.small()] = static_cast<char>(in.next()); break;
        case 5: s.concat(s); break;
        case 6: other = s + other; break;
        case 7:
            s.ToLong();
            s.ToDouble();
            break;
        case 8: s.toUpper(); break;
        case 9: s.prints("%s|%d", other.gets(), in.small()); break;
        case 10: list.AddItem(in.next() % 2 ? &s : nullptr); break;
        case 11: list.InsertItem(&other); break;
        case 12: list.DeleteCurrent(); break;
        case 13: list.GetAt(in.small()); break;
        case 14: iterator[in.small()]; break;
        case 15:
            iterator.sync();
            list.GetPrevious();
            break;
        }
        if (s.length() > 4096)
            s.puts("");
        if (other.length() > 4096)
            other.puts("");
        check(s);
        check(other);
    }
    return 0;
}
