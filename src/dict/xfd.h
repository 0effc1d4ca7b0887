// Xfd: the reader of text dictionaries (.xfd and .efd files, read alike).
// A header-only read (at connect time) takes the header, record sizes, keys
// and record-type conditions; a full read adds the fields, with OCCURS
// blocks expanded and comment directives applied.
//
// Construction reads the file; afterwards `error` is 0 or -1 (reported on
// the connection, text in `errorText`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/pobject.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "dict/efd.h"
#include "dict/text_file.h"

class DataBase;

class FieldPart : public PObject {
    P_CLASS_IDENTITY(FieldPart, PObject)

public:
    std::int16_t partNumber = 0; // from 1
    PString name;
};

class xfdKey : public PObject {
    P_CLASS_IDENTITY(xfdKey, PObject)

public:
    ~xfdKey() override;

    std::int16_t keyNumber = 0; // from 1
    bool duplicates = false;
    std::int32_t number3 = 0; // third and fourth numbers of the key line
    std::int32_t number4 = 0;
    std::int16_t fieldCount = 0;
    FieldPartList parts; // owned
    bool error = false;
};

// The reader's current line and the directives of the comments before it.
struct XfdLine {
    static constexpr std::int32_t kSize = 256;
    char text[kSize + 1] = {};
    std::int32_t length = 0;
    std::uint8_t flags = 0; // column flags from the directives
    PString comment;        // the last comment line before this line
};

// One line of an OCCURS block being expanded.
class XfdString : public PObject {
    P_CLASS_IDENTITY(XfdString, PObject)

public:
    std::string text;
    std::uint8_t flags = 0;
    std::string comment;
};

class Xfd : public Efd {
    P_CLASS_IDENTITY(Xfd, Efd)

public:
    // Reads the dictionary at `path`; `fullRead` adds the fields.
    Xfd(const char* path, DataBase* dataBase_, bool fullRead);
    ~Xfd() override;

    xfdKeyList keys; // owned

private:
    // Next non-comment line into `line`; its length, 0 at the end. A line
    // too long for the buffer fails the read (and returns 0).
    std::int32_t FgetsLines();
    bool ReadHeader();
    bool ReadRecordInfo();
    bool ReadKeys();
    bool ReadConditions();
    bool ReadCondition(std::int16_t index);
    bool ReadFields();
    // Reads an OCCURS block whose opening line is `opening`; appends its
    // expanded lines (names still carrying "^_k" pieces) to `out`.
    // `blockFlags` are the directive flags of the opening line (and of the
    // blocks around it): every field of the block gets them besides its own.
    bool MakeOccurs(const std::string& opening, std::uint8_t blockFlags,
        std::vector<XfdString>& out, int depth);
    bool AddXfdField(const std::string& text, std::uint8_t flags, const std::string& comment);

    TextFile file;
    XfdLine line;
    bool lineTooLong = false;
    std::int64_t expandedLines = 0;
};

// Reads the dictionary at `path` with the reader its extension asks for.
// Always returns a reader (owned by the caller); check its `error`.
Efd* ReadDictionary(const char* path, DataBase* dataBase, bool fullRead);
