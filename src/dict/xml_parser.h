// PXmlFile, PXmlTag, PXmlKeyValue: the small XML reader of XML dictionaries.
// It accepts elements with attributes (quoted values without escapes),
// character data with the five named escapes, comments, and nothing else:
// no declarations, processing instructions, CDATA or numeric references.
// Every read is bounded by the text; nesting deeper than kMaxDepth, names
// longer than kMaxName and documents larger than kMaxText are errors.
//
// A PXmlFile parses at construction; the outcome is root.status (0 success,
// otherwise one of the XML_* codes), with the line, message and detail of
// the first error kept on the root. The parser never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/pobject.h"
#include "base/pstring.h"

// Parser status codes.
enum : std::int32_t {
    XML_SUCCESS = 0,
    XML_INVALID_NAME = 1,
    XML_INVALID_ATTRIBUTE = 2,
    XML_INVALID_QUOTED_STRING = 3,
    XML_SYNTAX_ERROR = 4,
    XML_UNCLOSED_TAG = 5,
};

// The message of a status code ("Success", "Invalid name", ...).
const char* XmlStatusText(std::int32_t status);

class PXmlKeyValue : public PObject {
    P_CLASS_IDENTITY(PXmlKeyValue, PObject)

public:
    PString key;
    PString value;
};

class PXmlTag : public PObject {
    P_CLASS_IDENTITY(PXmlTag, PObject)

public:
    explicit PXmlTag(PXmlTag* parent_ = nullptr) : parent(parent_) { }
    PXmlTag(const PXmlTag&) = delete;
    PXmlTag& operator=(const PXmlTag&) = delete;

    // The value of the first attribute named exactly `key`, or null. The
    // pointer lives as long as the tag.
    const char* getAttribute(const char* key) const;
    // The first child named exactly `childName`, or null.
    const PXmlTag* FirstChild(const char* childName) const;

    PXmlTag* parent = nullptr; // not owned; null for the root
    std::int32_t startLine = 0;
    std::int32_t status = XML_SUCCESS;
    // The first error (kept on the root).
    std::int32_t line = 0;
    PString message;
    PString detail;

    PString name;
    std::vector<std::unique_ptr<PXmlKeyValue>> attributes; // owned
    std::string value;                                     // character data, children excluded
    std::vector<std::unique_ptr<PXmlTag>> children;        // owned, in document order
};

class PXmlFile : public PObject {
    P_CLASS_IDENTITY(PXmlFile, PObject)

public:
    static constexpr int kMaxDepth = 32;
    static constexpr std::size_t kMaxName = 128;
    static constexpr std::size_t kMaxText = 16u << 20;

    // Parses `length` bytes of `text` (a 0 byte also ends the text).
    PXmlFile(const char* text, std::size_t length);

    // The next character (0..255), or -1 at the end; a line feed advances
    // the line counter.
    int getChar();
    // Steps back over `c`, the character just read (nothing for -1).
    void ungetChar(int c);

    std::int32_t lineNumber = 1;
    PXmlTag root;

private:
    void ParseDocument();
    bool ParseTag(PXmlTag& tag, int depth);
    bool ReadName(PXmlTag& tag, PString& out);
    bool ReadAttribute(PXmlTag& tag);
    bool ParseContent(PXmlTag& tag, int depth);
    bool SkipComment(PXmlTag& tag);
    // Records an error on `tag` and its ancestors; the root keeps the first
    // error's line, message and detail. Returns false.
    bool Error(PXmlTag& tag, std::int32_t status, const char* detail, std::int32_t atLine = 0);

    const char* data;
    std::size_t size;
    std::size_t position = 0;
};
