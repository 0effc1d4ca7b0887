// The shape of an indexed file: record sizes and keys. Keys are lists of
// segments (size and offset in the record); a key's value is the concatenation
// of its segments' bytes and keys compare as bytes, the way COBOL compares them.
// Key 0 is the primary key and never allows duplicates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

constexpr std::uint32_t kMaxRecordSize = 1u << 20;
constexpr std::size_t kMaxKeys = 64;
constexpr std::size_t kMaxSegments = 16;

struct KeySegment {
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

struct KeyDesc {
    bool duplicates = false;
    std::vector<KeySegment> segments;

    std::uint32_t length() const;
    // Furthest byte of the record that the key reads.
    std::uint32_t extent() const;
    // The key value of a record image; the record must reach extent().
    std::string extract(std::span<const std::uint8_t> record) const;
};

struct FileLayout {
    std::uint32_t minSize = 0;
    std::uint32_t maxSize = 0;
    std::vector<KeyDesc> keys;

    // Empty when the layout is usable, else a sentence saying why not.
    std::string check() const;
    // Smallest record length that holds every key.
    std::uint32_t keyExtent() const;
};

// "segments,duplicates,size,offset[,size,offset...]" — the text that Q_info answers.
std::string keyText(const KeyDesc& key);
// Parses keyText's form; nothing on malformed text.
std::optional<KeyDesc> parseKeyText(std::string_view text);

} // namespace brindle
