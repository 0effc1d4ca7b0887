// Reader of the parts of a text dictionary that give record sizes and keys.
#include "fileserver/xfd_reader.h"

#include <cctype>
#include <map>
#include <vector>

namespace brindle {

namespace {

struct Line {
    std::string text;
    int number; // 1-based line number in the file, for messages
};

// Lines end at any byte up to 13 (tabs included); blanks outside quotes are
// dropped; empty lines and "#" comments are skipped.
std::vector<Line> dictionaryLines(std::string_view text)
{
    // Each outer pass collects one line, then consumes the whole run of terminator bytes after it,
    // so blank lines never make an entry. Quote state starts fresh on every line, so an unclosed
    // quote ends with its line. Example: XFD, 02 ,'A B' becomes XFD,02,'A B', with the quotes
    // kept.
    std::vector<Line> lines;
    int number = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string line;
        char quote = 0;
        while (i < text.size() && static_cast<unsigned char>(text[i]) > 13) {
            char c = text[i++];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == ' ') {
                continue;
            }
            line += c;
        }
        // Only line feeds advance the number; carriage returns and other low bytes between lines
        // do not.
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= 13)
            if (text[i++] == '\n')
                ++number;
        // The '#' test runs on the stripped text, so a comment indented with blanks is skipped as
        // well.
        if (!line.empty() && line[0] != '#')
            lines.push_back({std::move(line), number});
    }
    return lines;
}

// Reads exactly `len` decimal digits from position `from`, with no sign or blanks. It returns
// false when the span runs past `s`, is empty, holds a non-digit, or exceeds 32 bits. Example:
// from 6, len 5 on 00120,00080,001 gives 80.
bool number(std::string_view s, std::size_t from, std::size_t len, std::uint32_t& out)
{
    if (from + len > s.size() || len == 0)
        return false;
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + len; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
        v = v * 10 + std::uint64_t(s[i] - '0');
    }
    if (v > 0xffffffffu)
        return false;
    out = std::uint32_t(v);
    return true;
}

// Splits at every comma and keeps empty pieces: a,,b gives a, an empty piece and b, and an empty
// input gives one empty piece. The parts are views into `s`, so the text must outlive them.
std::vector<std::string_view> split(std::string_view s)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto p = s.find(',');
        parts.push_back(s.substr(0, p));
        if (p == std::string_view::npos)
            return parts;
        s.remove_prefix(p + 1);
    }
}

// Field names compare with "-" and "_" alike and without regard to case.
std::string fieldKey(std::string_view name)
{
    std::string k;
    for (char c : name)
        k += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

} // namespace

// Reads the sections in file order with `at` as the cursor. Key field names are only collected
// here; they are resolved to offsets after the field lines at the end have been read. On failure,
// `out` may already hold the file name and part of the layout.
bool parseXfd(std::string_view text, XfdSummary& out, std::string& error)
{
    const auto lines = dictionaryLines(text);
    std::size_t at = 0;
    // An index past the last kept line reads as end of file, which also covers the empty
    // dictionary.
    auto where = [&](std::size_t i) {
        return i < lines.size() ? "line " + std::to_string(lines[i].number)
                                : std::string("end of file");
    };
    auto bad = [&](std::size_t i, const std::string& what) {
        error = "dictionary " + where(i) + ": " + what;
        return false;
    };
    if (lines.empty())
        return bad(0, "the dictionary is empty");
    const std::string& header = lines[at].text;
    if (header.compare(0, 3, "XFD") != 0 || header.size() < 7 || header[3] != ',' ||
        header[6] != ',')
        return bad(at, "the header must start with \"XFD,nn,\"");
    // The pieces after XFD,nn, are the record name, the data-file name and the organisation.
    // Example: XFD,02,CUST,cust.dat,70 gives cust.dat; a missing organisation piece is accepted.
    auto hp = split(std::string_view(header).substr(7));
    if (hp.size() < 2 || hp[1].empty())
        return bad(at, "the header names no data file");
    out.fileName = std::string(hp[1]);
    if (hp.size() > 2 && hp[2] != "70")
        return bad(at, "the file organisation must be 70 (indexed)");
    ++at;
    std::uint32_t keyCount = 0;
    // Fixed columns: the maximum size is in 0-4, the minimum in 6-10 and the key count in 12-14,
    // e.g. 00120,00080,001. The characters between the columns are not checked.
    if (at >= lines.size() || !number(lines[at].text, 0, 5, out.layout.maxSize) ||
        !number(lines[at].text, 6, 5, out.layout.minSize) ||
        !number(lines[at].text, 12, 3, keyCount))
        return bad(at, "expected the record line \"MAXSZ,MINSZ,KEY\"");
    if (keyCount == 0 || keyCount > kMaxKeys)
        return bad(at, "the key count must be between 1 and " + std::to_string(kMaxKeys));
    ++at;
    std::vector<std::vector<std::string>> keyFields(keyCount);
    out.layout.keys.assign(keyCount, {});
    for (std::uint32_t k = 0; k < keyCount; ++k) {
        if (at >= lines.size())
            return bad(at, "missing key line for key " + std::to_string(k + 1));
        // A key line needs at least four comma pieces, but only the second is used: any nonzero
        // number there allows duplicates.
        auto kp = split(lines[at].text);
        std::uint32_t dups = 0;
        if (kp.size() < 4 || !number(kp[1], 0, kp[1].size(), dups))
            return bad(at, "malformed key line for key " + std::to_string(k + 1));
        out.layout.keys[k].duplicates = dups != 0;
        ++at;
        std::uint32_t fields = 0;
        // The field count takes the whole line and needs at least two digits, e.g. 01.
        if (at >= lines.size() || lines[at].text.size() < 2 ||
            !number(lines[at].text, 0, lines[at].text.size(), fields) || fields == 0 ||
            fields > kMaxSegments)
            return bad(at, "expected the field count of key " + std::to_string(k + 1));
        ++at;
        for (std::uint32_t f = 0; f < fields; ++f, ++at) {
            if (at >= lines.size())
                return bad(at,
                    "key " + std::to_string(k + 1) + " lacks field name " + std::to_string(f + 1));
            // Names are stored as written; they are matched against field lines through fieldKey.
            keyFields[k].push_back(lines[at].text);
        }
    }
    std::uint32_t conditions = 0;
    // Only the first three characters are read as the count; the condition lines themselves are
    // skipped unread.
    if (at >= lines.size() || !number(lines[at].text, 0, 3, conditions))
        return bad(at, "expected the condition count");
    ++at;
    // `at` never exceeds lines.size() here, so the subtraction cannot wrap. Comparing the count
    // with the lines left keeps `at` from moving past the end.
    if (conditions > lines.size() - at)
        return bad(at, "fewer condition lines than the count says");
    at += conditions;
    // Only the shape of this line is checked: at least eight characters and a comma at column 4.
    // Its numbers are not used.
    if (at >= lines.size() || lines[at].text.size() < 8 || lines[at].text[4] != ',')
        return bad(at, "expected the field count line \"nnnn,nnnn\"");
    ++at;
    std::map<std::string, KeySegment> fields;
    // Every remaining line is a field line except those starting 90001, or 90002,. The offset sits
    // in columns 0-4 and the size in 6-10; the name starts at column 33 and runs to the next
    // comma. try_emplace keeps the first line when a name repeats.
    for (; at < lines.size(); ++at) {
        const std::string& l = lines[at].text;
        if (l.compare(0, 6, "90001,") == 0 || l.compare(0, 6, "90002,") == 0)
            continue;
        KeySegment seg;
        if (l.size() < 34 || l[5] != ',' || !number(l, 0, 5, seg.offset) ||
            !number(l, 6, 5, seg.size))
            return bad(at, "malformed field line");
        std::string_view name = std::string_view(l).substr(33);
        name = name.substr(0, name.find(','));
        fields.try_emplace(fieldKey(name), seg);
    }
    // A key's segments follow the order of its name lines. This error carries no line position.
    for (std::uint32_t k = 0; k < keyCount; ++k)
        for (const auto& f : keyFields[k]) {
            auto it = fields.find(fieldKey(f));
            if (it == fields.end()) {
                error = "dictionary: key " + std::to_string(k + 1) + " names the field " + f +
                    ", which has no field line";
                return false;
            }
            out.layout.keys[k].segments.push_back(it->second);
        }
    // The layout's own checks run last, once every key has its segments.
    if (std::string why = out.layout.check(); !why.empty()) {
        error = "dictionary: " + why;
        return false;
    }
    return true;
}

} // namespace brindle
