// Record sizes and key layout of an indexed file, and their text form.
#include "fileserver/file_layout.h"

#include <algorithm>
#include <charconv>

namespace brindle {

// Adds up the segment sizes, so a key with segments (size 4 at offset 0) and (size 2 at offset 10)
// is 6 bytes long; overlapping segments are counted once for each segment.
std::uint32_t KeyDesc::length() const
{
    std::uint32_t n = 0;
    for (const auto& s : segments)
        n += s.size;
    return n;
}

// The end of the segment that reaches furthest, whatever the segments' order: the key above gives
// max(0+4, 10+2) = 12. A key with no segments gives 0.
std::uint32_t KeyDesc::extent() const
{
    std::uint32_t end = 0;
    for (const auto& s : segments)
        end = std::max(end, s.offset + s.size);
    return end;
}

// Bytes are taken in segment order, not record order, so segments (2 at 10) then (4 at 0) put
// bytes 10–11 ahead of bytes 0–3. The reserve sizes the string once for the whole value.
std::string KeyDesc::extract(std::span<const std::uint8_t> record) const
{
    std::string value;
    value.reserve(length());
    for (const auto& s : segments)
        value.append(reinterpret_cast<const char*>(record.data()) + s.offset, s.size);
    return value;
}

// The largest extent over all keys; 0 when there are no keys.
std::uint32_t FileLayout::keyExtent() const
{
    std::uint32_t end = 0;
    for (const auto& k : keys)
        end = std::max(end, k.extent());
    return end;
}

// The rules are tried in order and the first that fails is the answer. keys[0] is read only after
// the key count is known to be at least 1.
std::string FileLayout::check() const
{
    if (maxSize == 0 || maxSize > kMaxRecordSize)
        return "maximum record size must be between 1 and " + std::to_string(kMaxRecordSize);
    if (minSize == 0 || minSize > maxSize)
        return "minimum record size must be between 1 and the maximum";
    if (keys.empty() || keys.size() > kMaxKeys)
        return "a file needs between 1 and " + std::to_string(kMaxKeys) + " keys";
    if (keys[0].duplicates)
        return "the primary key cannot allow duplicates";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& k = keys[i];
        if (k.segments.empty() || k.segments.size() > kMaxSegments)
            return "key " + std::to_string(i + 1) + " needs between 1 and " +
                std::to_string(kMaxSegments) + " segments";
        for (const auto& s : k.segments) {
            // Compared in 64 bits so that huge values cannot wrap around.
            if (s.size == 0 || std::uint64_t(s.offset) + s.size > maxSize)
                return "key " + std::to_string(i + 1) + " has a segment outside the record";
        }
    }
    return {};
}

// Size comes before offset in each pair: a key allowing duplicates with segments (4 at 0) and (2
// at 10) gives "2,1,4,0,2,10".
std::string keyText(const KeyDesc& key)
{
    std::string text = std::to_string(key.segments.size()) + (key.duplicates ? ",1" : ",0");
    for (const auto& s : key.segments)
        text += "," + std::to_string(s.size) + "," + std::to_string(s.offset);
    return text;
}

// Numbers are unsigned decimals split by single commas. from_chars takes no sign or spaces, so
// text such as " 1" or "-1" fails.
std::optional<KeyDesc> parseKeyText(std::string_view text)
{
    std::vector<std::uint32_t> numbers;
    while (!text.empty()) {
        std::uint32_t v = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc())
            return std::nullopt;
        numbers.push_back(v);
        text.remove_prefix(std::size_t(end - text.data()));
        if (text.empty())
            break;
        // A comma with nothing after it, as in "1,0,4,", is refused here rather than read as an
        // empty number.
        if (text.front() != ',' || text.size() == 1)
            return std::nullopt;
        text.remove_prefix(1);
        // This stops reading once more numbers arrive than the largest key needs (2 + 2·16 = 34),
        // so very long text is not parsed to the end.
        if (numbers.size() > 2 + 2 * kMaxSegments)
            return std::nullopt;
    }
    // The count must match the first number exactly: "1,0,4,0" gives one segment and passes,
    // "2,0,4,0" fails. The duplicates flag must be 0 or 1, and at least one segment is required.
    if (numbers.size() < 4 || numbers[1] > 1 || numbers[0] == 0 ||
        numbers.size() != 2 + 2 * std::size_t(numbers[0]))
        return std::nullopt;
    KeyDesc key;
    key.duplicates = numbers[1] == 1;
    // Each pair fills a KeySegment as size, then offset, matching keyText's order.
    for (std::size_t i = 2; i < numbers.size(); i += 2)
        key.segments.push_back({numbers[i], numbers[i + 1]});
    return key;
}

} // namespace brindle
