// Xmlfd: the reader of XML dictionaries (.xml files), local or fetched from
// the file server (a path starting with ":"). It fills the same Efd model as
// the text reader: data-file name, record sizes, keys, record-type
// conditions (comparisons, other, AND and OR) and fields, with field groups
// and OCCURS groups expanded. Every attribute is checked against the record
// before it becomes a column.
//
// Construction reads the whole dictionary; afterwards `error` is 0 or -1
// (error 6 reported on the connection, text in `errorText`).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dict/efd.h"
#include "dict/xfd.h"
#include "dict/xml_parser.h"

class DataBase;

class XmlfdKey : public PObject {
    P_CLASS_IDENTITY(XmlfdKey, PObject)

public:
    struct Segment {
        std::int16_t offset = 0;
        std::int16_t size = 0;
    };
    std::int16_t keyNumber = 0; // from 1
    bool duplicates = true;
    std::int16_t segCount = 0;
    std::vector<Segment> segments;
    std::vector<std::string> parts; // field names, part 1 first
};

class Xmlfd : public Efd {
    P_CLASS_IDENTITY(Xmlfd, Efd)

public:
    // Largest numbers accepted in a dictionary.
    static constexpr std::int32_t kMaxRecord = 99999;
    static constexpr std::int32_t kMaxKeys = 120;
    static constexpr std::int32_t kMaxSegments = 64;
    static constexpr std::int32_t kMaxConditions = 999;
    static constexpr std::int32_t kMaxOccurs = 99999;
    static constexpr std::int64_t kMaxExpandedFields = 200000;

    // Reads the dictionary at `path` (":name" from the file server of
    // `dataBase_`, which must then be connected).
    Xmlfd(const char* path, DataBase* dataBase_);
    // Reads a dictionary given as text; `path` only names it.
    Xmlfd(const char* path, const char* text, std::size_t length, DataBase* dataBase_);

    std::vector<std::unique_ptr<XmlfdKey>> keys;

private:
    void Read(const char* text, std::size_t length);
    // Reports "Error parsing <path><text>" (error 6) and fails the reader.
    bool ParseFail(const std::string& text, std::int32_t native = 0);
    bool ReadRoot(const PXmlTag& root);
    bool ReadKeys(const PXmlTag& root);
    bool ReadConditions(const PXmlTag& root);
    bool ReadCondition(const PXmlTag& tag);
    bool ReadFieldList(const PXmlTag& parent, std::int64_t base, const std::string& suffix);
    bool ReadField(const PXmlTag& tag, std::int64_t base, const std::string& suffix);
    bool ReadOccurs(const PXmlTag& tag, std::int64_t base, const std::string& suffix);

    std::string path;
    std::int64_t expandedFields = 0;
};
