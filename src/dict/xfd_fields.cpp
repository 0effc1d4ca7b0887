// Xfd: field lines of a text dictionary and the expansion of OCCURS blocks.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "dict/xfd.h"
#include "dict/xml_dictionary.h"

namespace {

// Nesting limit for OCCURS blocks; ReadFields starts at depth 1, so at most 16 levels are read.
constexpr int kMaxOccursDepth = 16;
// Limit on expanded lines over the whole read; each block adds its line count times its repeat
// count, and a nested block's lines count again inside each outer repetition.
constexpr std::int64_t kMaxExpandedLines = 200000;
constexpr std::size_t kNameColumn = 33;

bool Digits(const std::string& text, std::size_t from, std::size_t to, std::int32_t& value)
{
    if (to >= text.size())
        return false;
    value = 0;
    for (std::size_t i = from; i <= to; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool HasFieldCommas(const std::string& text)
{
    if (text.size() <= kNameColumn)
        return false;
    // The fixed field-line layout: offset 0..4, size 6..10, kind 12..13, digits 15..19, scale
    // 21..23, user type 25..27, condition 29..31, name from 33; a comma closes each column.
    for (std::size_t at : {5, 11, 14, 20, 24, 28, 32})
        if (text[at] != ',')
            return false;
    return true;
}

// Where the field name ends: the first comma after its start, or the end.
std::size_t NameEnd(const std::string& text)
{
    const std::size_t end = text.find(',', kNameColumn);
    return end == std::string::npos ? text.size() : end;
}

// Kinds of numeric storage (not alphanumeric, not floating point).
bool IsNumericKind(std::int32_t kind)
{
    return kind >= 1 && kind <= 14;
}

} // namespace

bool Xfd::MakeOccurs(
    const std::string& opening, std::uint8_t blockFlags, std::vector<XfdString>& out, int depth)
{
    std::int32_t count = 0;
    std::int32_t distance = 0;
    // The opening line is "90001,CCCCC,DDDDD": repeat count in columns 6..10 and the offset
    // distance between repetitions in 12..16.
    if (opening.size() < 17 || opening[11] != ',' || !Digits(opening, 6, 10, count) ||
        !Digits(opening, 12, 16, distance)) {
        Fail(".xfd syntax error");
        return false;
    }
    if (depth > kMaxOccursDepth) {
        Fail(".xfd syntax error: OCCURS blocks nested too deeply");
        return false;
    }
    std::vector<XfdString> block;
    for (;;) {
        if (FgetsLines() == 0) {
            if (error == 0)
                Fail(".xfd syntax error: OCCURS block without its end");
            return false;
        }
        if (std::strncmp(line.text, "90002,", 6) == 0)
            break;
        if (std::strncmp(line.text, "90001,", 6) == 0) {
            // Flags accumulate downwards: a nested block gets its own directive flags plus those
            // of every block around it.
            const auto inner = static_cast<std::uint8_t>(blockFlags | line.flags);
            if (!MakeOccurs(line.text, inner, block, depth + 1))
                return false;
            continue;
        }
        XfdString entry;
        entry.text = line.text;
        entry.flags = static_cast<std::uint8_t>(blockFlags | line.flags);
        entry.comment = line.comment.gets();
        block.push_back(std::move(entry));
    }
    // The block is checked against the limit before any copy is made, so an oversized repeat never
    // creates its expanded lines.
    expandedLines += static_cast<std::int64_t>(block.size()) * count;
    if (expandedLines > kMaxExpandedLines) {
        Fail(".xfd syntax error: OCCURS blocks too large");
        return false;
    }
    for (std::int32_t k = 1; k <= count; ++k) {
        for (const XfdString& entry : block) {
            std::int32_t offset = 0;
            // Nested lines were already expanded with five-digit offsets, so the same check
            // applies to them.
            if (!HasFieldCommas(entry.text) || !Digits(entry.text, 0, 4, offset)) {
                Fail(".xfd syntax error");
                return false;
            }
            // Repetition k moves the offset by distance * (k - 1): offset 100 with distance 20
            // gives 100, 120 and 140 for k = 1, 2, 3.
            const std::int64_t moved = offset + static_cast<std::int64_t>(distance) * (k - 1);
            if (moved > 99999) {
                Fail(".xfd syntax error: OCCURS offset past 99999");
                return false;
            }
            const std::size_t nameEnd = NameEnd(entry.text);
            char number[8];
            std::snprintf(number, sizeof number, "%05d", static_cast<int>(moved));
            XfdString expanded;
            // The moved offset replaces columns 0..4 as five digits, and "^_k" is appended to the
            // name, before any text after it such as a mask.
            expanded.text = std::string(number) + entry.text.substr(5, nameEnd - 5) + "^_" +
                std::to_string(k) + entry.text.substr(nameEnd);
            expanded.flags = entry.flags;
            expanded.comment = entry.comment;
            out.push_back(std::move(expanded));
        }
    }
    return true;
}

bool Xfd::AddXfdField(const std::string& text, std::uint8_t flags, const std::string& comment)
{
    std::int32_t offset = 0, size = 0, kind = 0, digits = 0, scale = 0, userType = 0, condition = 0;
    // Column 21 holding '-' means a scale in 22..23; any other character leaves the scale at 0.
    const bool numbers = HasFieldCommas(text) && Digits(text, 0, 4, offset) &&
        Digits(text, 6, 10, size) && Digits(text, 12, 13, kind) && Digits(text, 15, 19, digits) &&
        Digits(text, 25, 27, userType) && Digits(text, 29, 31, condition) &&
        (text[21] != '-' || Digits(text, 22, 23, scale));
    const std::size_t nameEnd = numbers ? NameEnd(text) : 0;
    // An empty name (a comma right at column 33) fails like a bad number.
    if (!numbers || nameEnd == kNameColumn) {
        Fail(".xfd syntax error");
        return false;
    }
    std::vector<char> fieldName(text.begin() + static_cast<std::ptrdiff_t>(kNameColumn),
        text.begin() + static_cast<std::ptrdiff_t>(nameEnd));
    fieldName.push_back('\0');
    LevaMeno(fieldName.data());

    // The date mask: given after the name for user type 1; otherwise a
    // numeric field of 6, 7 or 8 digits without decimals is taken as a date.
    // Alphanumeric fields and amounts with decimals of those sizes stay as
    // they are.
    std::string mask;
    bool hasMask = false;
    if (userType == 1) {
        // The mask is the text after the comma that ends the name; with no such comma the field
        // has no mask.
        if (nameEnd < text.size()) {
            mask = text.substr(nameEnd + 1);
            hasMask = true;
        }
    } else if (IsNumericKind(kind) && scale == 0 && digits >= 6 && digits <= 8) {
        static const char* const defaults[] = {"YYMMDD", "YYYMMDD", "YYYYMMDD"};
        mask = defaults[digits - 6];
        hasMask = true;
    }

    // Each field must end inside the largest record: offset 110 with size 20 fails when maxRecord
    // is 120.
    if (static_cast<std::int64_t>(offset) + size > maxRecord) {
        Fail((".xfd syntax error: field " + std::string(fieldName.data()) + " ends past the record")
                 .c_str());
        return false;
    }
    if (maxRecord != minRecord && offset + size > fieldsEnd)
        fieldsEnd = offset + size;
    // A field with condition 999 still counts for the bounds check and fieldsEnd above, but gets
    // no column.
    if (condition == 999)
        return true;

    auto* column = new Attribute(fieldName.data(), nullptr, flags);
    column->offset = static_cast<std::uint32_t>(offset);
    column->InToTtype(size, kind, digits, static_cast<std::int16_t>(scale));
    column->length = size;
    column->setDateFmt(hasMask ? mask.c_str() : nullptr);
    column->condition = static_cast<std::int16_t>(condition);
    fields.AddItem(new efdField(column, column->condition, this));

    // EXTRA-WHERE directive: the quoted text after it extends the condition
    // of the field's record type.
    const std::size_t directive = comment.find("REVAVODEXTRA-WHERE");
    if (directive != std::string::npos) {
        // The search starts after the 18 characters of "REVAVODEXTRA-WHERE"; the text ends at the
        // same quote character, or at the end of the comment when there is none. It arrives
        // uppercased, since FgetsLines uppercases comment lines.
        const std::size_t open = comment.find_first_of("'\"", directive + 18);
        if (open != std::string::npos) {
            const std::size_t close = comment.find(comment[open], open + 1);
            const std::string extra = comment.substr(
                open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
            // Only the first condition with the field's number is extended; a later field of the
            // same record type replaces the text, and with no such condition the text is dropped.
            for (PListItem* node = conditions.FirstItem(); node != nullptr; node = node->next) {
                auto* cond = static_cast<xfdCond*>(node->object);
                if (cond->number == condition) {
                    cond->extraWhere.puts(extra.c_str());
                    break;
                }
            }
        }
    }
    return true;
}

Efd* ReadDictionary(const char* path, DataBase* dataBase, bool fullRead)
{
    const std::size_t n = path != nullptr ? std::strlen(path) : 0;
    // A ".xml" ending in any case picks the XML reader, which takes no fullRead; a null path has
    // length 0 and goes to Xfd, which reports it as not found.
    if (n >= 4 && strcasecmp(path + n - 4, ".XML") == 0)
        return new Xmlfd(path, dataBase);
    return new Xfd(path, dataBase, fullRead);
}
