// RelObject and RelBase: named objects of a connection and table catalog entries.
#include "dict/rel_object.h"

#include <cctype>
#include <cstring>

#include "dict/data_base.h"

PString RelObject::NormaliseName(const char* name_)
{
    PString result;
    if (name_ == nullptr)
        return result;
    // Example: "1st-tab" becomes "_1ST_TAB"; the prefix goes in before the loop, so the loop's
    // index covers the whole result.
    if (std::isdigit(static_cast<unsigned char>(name_[0])))
        result += "_";
    result += name_;
    for (std::int32_t i = 0; i < result.length(); ++i) {
        char& c = result[i];
        // toupper gets the byte as unsigned char, so bytes above 127 are not passed as negative
        // values.
        c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

RelObject::RelObject(const char* name_, DataBase* dataBase_)
    : name(NormaliseName(name_)), dataBase(dataBase_)
{
}

RelBase::RelBase(const char* name_, DataBase* dataBase_) : RelObject(name_, dataBase_) { }

RelBase::RelBase(const RelBase& other)
    : RelObject(other), directory(other.directory), fileName(other.fileName),
      organisation(other.organisation), recordLength(other.recordLength),
      minRecord(other.minRecord), maxRecord(other.maxRecord), fieldsEnd(other.fieldsEnd),
      keyCount(other.keyCount), keyBytes(other.keyBytes), access(other.access),
      dictionaryPath(other.dictionaryPath), conditionNumber(other.conditionNumber),
      openMode(other.openMode), existsAnswer(other.existsAnswer)
{
    // The table is always 256 bytes, so a fixed-size copy gives the new entry a table of its own.
    if (other.collating) {
        collating = std::make_unique<unsigned char[]>(256);
        std::memcpy(collating.get(), other.collating.get(), 256);
    }
    if (other.tableCondition)
        tableCondition = std::make_unique<TabCond>(*other.tableCondition);
}

RelBase::~RelBase() = default;

bool RelBase::FileOpenExists(accessType* access_)
{
    // Without a connection the file is reported as not openable.
    if (dataBase == nullptr)
        return false;
    return dataBase->FileOpenExists(directory, fileName, *this, access_);
}

void RelBase::setCollating(const unsigned char* sequence)
{
    // Resetting first means a null sequence leaves no table at all.
    collating.reset();
    if (sequence == nullptr)
        return;
    collating = std::make_unique<unsigned char[]>(256);
    // This inverts the sequence: if sequence[0] is 'A', collating['A'] becomes 0. A byte listed
    // twice keeps its later rank, and a byte never listed keeps the zero the array starts with.
    for (int i = 0; i < 256; ++i)
        collating[sequence[i]] = static_cast<unsigned char>(i);
}
