// DataBase: the parts of the connection that need no file server yet:
// lookups in the catalog, setting values (Replace, FilePrefix), the listing
// of local dictionary directories, and the open-file record of a table.
#include "dict/data_base.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/perror.h"
#include "base/pkey_object.h"
#include "dict/dir_search.h"
#include "dict/relation.h"

DataBase::DataBase(DiagEnvironment* environment_) : environment(environment_) {}

DataBase::~DataBase()
{
    for (PListItem* node = replacements.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    replacements.RemoveAll();
    for (PListItem* node = filePrefixes.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    filePrefixes.RemoveAll();
    for (PListItem* node = relations.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    relations.RemoveAll();
    for (PListItem* node = catalog.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    catalog.RemoveAll();
    for (PListItem* node = openFiles.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    openFiles.RemoveAll();
}

RelObject* DataBase::GetRelObject(const char* name_)
{
    if (name_ == nullptr)
        return nullptr;
    for (PListItem* node = relations.FirstItem(); node != nullptr; node = node->next)
        if (static_cast<Relation*>(node->object)->name == name_)
            return static_cast<Relation*>(node->object);
    for (PListItem* node = catalog.FirstItem(); node != nullptr; node = node->next)
        if (static_cast<RelObject*>(node->object)->name == name_)
            return static_cast<RelObject*>(node->object);
    return nullptr;
}

void DataBase::RemoveRelation(Relation* relation)
{
    for (Relation* r = relations.GetFirst(); r != nullptr; r = relations.GetNext())
        if (r == relation) {
            relations.DeleteCurrent();
            delete relation;
            return;
        }
}

bool DataBase::FileOpenExists(PString& /*directory*/, PString& /*fileName*/, RelBase& entry,
                              accessType* access)
{
    if (access == nullptr && entry.existsAnswer == 1)
        return true;
    if (access == nullptr && entry.existsAnswer == 2)
        return false;
    PError::InternalError("opening data files is not supported yet");
    return false;
}

void DataBase::ReplaceChar(PString& text) const
{
    constexpr std::int32_t kMaxReplaced = 4096;
    for (PListItem* node = replacements.FirstItem(); node != nullptr; node = node->next) {
        const auto* pair = static_cast<const PStringKeyObject*>(node->object);
        const std::string key = pair->key.gets();
        const std::string value = pair->Value() != nullptr ? pair->Value()->gets() : "";
        if (key.empty())
            continue;
        std::string s = text.gets();
        // Each occurrence present when the pair is reached is replaced once;
        // the inserted text is not searched again.
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, from)) {
            out.append(s, from, at - from);
            out += value;
            from = at + key.size();
        }
        out.append(s, from, std::string::npos);
        if (out.size() > static_cast<std::size_t>(kMaxReplaced))
            out.resize(kMaxReplaced);
        text.puts(out.c_str());
    }
}

void DataBase::FillReplace(const char* value)
{
    if (value == nullptr)
        return;
    PString text(value);
    ReplaceChar(text);
    const std::string s = text.gets();
    std::size_t start = 0;
    for (std::size_t eq = s.find('=', start); eq != std::string::npos; eq = s.find('=', start)) {
        std::size_t end = s.find(' ', eq + 1);
        if (end == std::string::npos)
            end = s.size();
        const std::string key = s.substr(start, eq - start);
        const std::string to = s.substr(eq + 1, end - eq - 1);
        replacements.AddItem(new PStringKeyObject(PString(key.c_str()), PString(to.c_str())));
        if (end >= s.size())
            break;
        start = end + 1;
    }
}

namespace {

// Splits a list of blank-separated elements; an element starting with a
// double quote runs to the next double quote (the quotes are dropped).
template <class Add>
void SplitQuoted(const char* value, Add add)
{
    const char* p = value;
    while (*p != '\0') {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            break;
        const char* begin = p;
        const char* end;
        if (*p == '"') {
            begin = ++p;
            while (*p != '\0' && *p != '"')
                ++p;
            end = p;
            if (*p == '"')
                ++p;
        } else {
            while (*p != '\0' && *p != ' ')
                ++p;
            end = p;
        }
        add(std::string(begin, end));
    }
}

bool HasDictionaryExtension(const char* entry)
{
    const std::size_t n = std::strlen(entry);
    if (n <= 4)
        return false;
    char ext[5];
    for (int i = 0; i < 4; ++i)
        ext[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[n - 4 + i])));
    ext[4] = '\0';
    return std::strcmp(ext, ".XFD") == 0 || std::strcmp(ext, ".EFD") == 0 ||
           std::strcmp(ext, ".VFD") == 0 || std::strcmp(ext, ".XML") == 0;
}

} // namespace

void DataBase::FillFilePrefix(const char* value)
{
    PString text(value != nullptr ? value : "");
    ReplaceChar(text);
    SplitQuoted(text.gets(), [this](const std::string& element) {
        filePrefixes.AddItem(new PString(element.c_str()));
    });
}

void DataBase::LoadXfdNames(const char* efdDirectory, PStringList& list)
{
    if (efdDirectory == nullptr || efdDirectory[0] == ':') {
        if (efdDirectory != nullptr)
            PError::InternalError("dictionary listings on the file server are not supported yet");
        return;
    }
    SplitQuoted(efdDirectory, [&list](const std::string& directory) {
        const std::string pattern = directory + "/*.???";
        find_t search;
        for (int rc = _dos_findfirst(pattern.c_str(), 0, &search); rc == 0;
             rc = _dos_findnext(&search)) {
            if (HasDictionaryExtension(search.name))
                list.AddItem(new PString((directory + "/" + search.name).c_str()));
        }
    });
}
