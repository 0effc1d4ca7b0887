// RelObject: a named object of a connection (a table or a view).
// RelBase: a table's catalog entry, built for every table a dictionary
// describes; a Relation (relation.h) is its loaded form.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/pobject.h"
#include "base/pstring.h"
#include "dict/tab_cond.h"

class DataBase;
class Xmlfd;
class accessType;

// Data-file organisations.
enum : std::int32_t {
    ORG_INDEXED = 'F', // an indexed file of the file server
    ORG_BINARY = 'B',  // fixed-length records read by byte offset
    ORG_SORT = 'S',    // a sort work file
};

// Changes a table allows.
enum : std::uint8_t {
    ACCESS_INSERT = 1,
    ACCESS_DELETE = 2,
    ACCESS_UPDATE = 4,
    ACCESS_ALL = 7,
};

class RelObject : public PObject {
    P_CLASS_IDENTITY(RelObject, PObject)

public:
    // The name is stored in upper case, "-" turned into "_", and with a
    // leading "_" when it starts with a digit.
    RelObject(const char* name_, DataBase* dataBase_);
    RelObject(const RelObject& other) = default;
    RelObject& operator=(const RelObject&) = delete;

    // Whether the object's data can be reached.
    virtual bool Exists() = 0;

    Xmlfd* dictionary = nullptr; // XML dictionary kept by the connection; not owned
    PString name;
    DataBase* dataBase = nullptr; // the owning connection; not owned
    PString whereText;            // record-type selection, "(...)"; empty otherwise

    // The normalised form of a table name.
    static PString NormaliseName(const char* name_);
};

class RelBase : public RelObject {
    P_CLASS_IDENTITY(RelBase, RelObject)

public:
    RelBase(const char* name_, DataBase* dataBase_);
    // Copies every field; the collating table and condition tree deeply.
    RelBase(const RelBase& other);
    ~RelBase() override;

    // Asks the connection whether the data file can be opened; with `access`
    // the open handle is handed over in it.
    bool FileOpenExists(accessType* access = nullptr);
    bool Exists() override { return FileOpenExists(nullptr); }

    // Null removes the table. Otherwise `sequence` lists the 256 characters
    // in collating order and the table becomes its inverse.
    void setCollating(const unsigned char* sequence);
    const unsigned char* Collating() const { return collating.get(); }

    PString directory;
    PString fileName;
    std::int32_t organisation = ORG_BINARY;
    std::int32_t recordLength = 0;
    std::uint32_t minRecord = 0;
    std::uint32_t maxRecord = 0;
    std::uint32_t fieldsEnd = 0;
    std::int16_t keyCount = 0;
    // Bytes of each key (from the file server's key 0) as the file server
    // describes it, -1 where that text was malformed; empty until asked.
    std::vector<std::int32_t> keyBytes;
    std::uint8_t access = 0;
    PString dictionaryPath;
    std::int16_t conditionNumber = 0;
    std::uint32_t openMode = 0;
    std::uint32_t existsAnswer = 0;             // 0 not asked, 1 exists, 2 does not
    std::unique_ptr<unsigned char[]> collating; // 256 bytes or null
    std::unique_ptr<TabCond> tableCondition;    // or null
};
