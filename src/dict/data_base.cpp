// DataBase: construction and destruction, lookups in the catalog, setting
// values (Replace, FilePrefix) and the listing of dictionary files, local or
// on the file server.
#include "dict/data_base.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/perror.h"
#include "base/pkey_object.h"
#include "dict/dict_error.h"
#include "dict/dir_search.h"
#include "dict/relation.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"
#include "fsclient/rfm_text_file.h"

// Only the environment is set here; connection stays null until a session opens, which is what
// EndSession tests.
DataBase::DataBase(DiagEnvironment* environment_) : environment(environment_) { }

DataBase::~DataBase()
{
    ReleaseSettings();
    Clear();
    // EndSession does nothing when no session was opened.
    EndSession();
}

void DataBase::DeleteAll(PList& list)
{
    // Every object is deleted before the nodes are removed, so this is only for lists that own
    // their objects, such as replacements and filePrefixes.
    for (PListItem* node = list.FirstItem(); node != nullptr; node = node->next)
        delete node->object;
    list.RemoveAll();
}

bool DataBase::Unlink(PList& list, const PObject* object)
{
    // Only the node is removed and the object stays alive for the caller; the search stops at the
    // first match, so a duplicate entry stays in the list.
    for (PObject* o = list.GetFirst(); o != nullptr; o = list.GetNext())
        if (o == object) {
            list.DeleteCurrent();
            return true;
        }
    return false;
}

OpenFiles* DataBase::FindCached(const RelBase& entry) const
{
    for (PListItem* node = openFiles.FirstItem(); node != nullptr; node = node->next) {
        auto* cached = static_cast<OpenFiles*>(node->object);
        // Matches by address, so an entry matches only that very table object, never another table
        // of the same name.
        if (static_cast<const RelBase*>(cached->relation) == &entry)
            return cached;
    }
    return nullptr;
}

void DataBase::ReleaseSettings()
{
    DeleteAll(replacements);
    DeleteAll(filePrefixes);
}

void DataBase::EndSession()
{
    if (connection == nullptr)
        return;
    // The session is left, its connection object is freed, and the pointer is cleared so that a
    // second call returns at once.
    rfm_exit(connection);
    rfm_conn_delete(connection);
    connection = nullptr;
}

bool DataBase::isStmt(const DiagStatement* statement) const
{
    if (statement == nullptr)
        return false;
    for (PListItem* node = statements.FirstItem(); node != nullptr; node = node->next)
        if (node->object == statement)
            return true;
    return false;
}

RelObject* DataBase::GetRelObject(const char* name_)
{
    if (name_ == nullptr)
        return nullptr;
    // Loaded tables are searched before the catalog, so a loaded Relation wins over a catalog
    // entry of the same name.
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
            // Cached handles of the table go with it: nothing may point at it.
            for (OpenFiles* cached = FindCached(*relation); cached != nullptr;
                 cached = FindCached(*relation)) {
                Unlink(openFiles, cached);
                FileClose(*relation, cached->handle);
                delete cached;
            }
            delete relation;
            return;
        }
}

void DataBase::ReplaceChar(PString& text) const
{
    // The result of each pair is cut to this many characters.
    constexpr std::int32_t kMaxReplaced = 4096;
    for (PListItem* node = replacements.FirstItem(); node != nullptr; node = node->next) {
        const auto* pair = static_cast<const PStringKeyObject*>(node->object);
        const std::string key = pair->key.gets();
        const std::string value = pair->Value() != nullptr ? pair->Value()->gets() : "";
        // An empty key is skipped because find("") matches at every position and the loop below
        // would never move forward.
        if (key.empty())
            continue;
        std::string s = text.gets();
        // Each occurrence present when the pair is reached is replaced once;
        // the inserted text is not searched again.
        std::string out;
        std::size_t from = 0;
        // Pairs are applied in list order, and each later pair sees the text the earlier ones
        // left: with A=B and then B=C, the text "A" ends as "C".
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
    // The value is first run through the replacements that already exist.
    ReplaceChar(text);
    const std::string s = text.gets();
    std::size_t start = 0;
    // Reads blank-separated key=value pairs, so "X=1 Y=2" adds X to 1 and Y to 2. A key runs from
    // just after the previous blank, and a value runs to the next blank, so neither can hold a
    // blank; a trailing piece without '=' is dropped.
    for (std::size_t eq = s.find('=', start); eq != std::string::npos; eq = s.find('=', start)) {
        std::size_t end = s.find(' ', eq + 1);
        if (end == std::string::npos)
            end = s.size();
        const std::string key = s.substr(start, eq - start);
        const std::string to = s.substr(eq + 1, end - eq - 1);
        replacements.AddItem(new PStringKeyObject(PString(key.c_str()), PString(to.c_str())));
        // The last pair has no blank after it; stopping here keeps start from going past the end.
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
    // For example, a "b c" d gives a, then b c, then d. An unclosed quote runs to the end of the
    // text, and "" gives an empty element.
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
    // The name must be longer than its 4-character extension, so ".XFD" alone is rejected; toupper
    // makes the test ignore case.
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

void DataBase::LoadRemoteNames(const char* efdDirectory, PStringList& list)
{
    // efdDirectory + 1 drops the leading ':' that marks a remote directory; the listing file
    // efdrmt.dir in that directory names the dictionaries.
    const std::string listing = std::string(efdDirectory + 1) + "/efdrmt.dir";
    char* text = nullptr;
    const int status = rfm_get_text_file(connection, listing.c_str(), &text);
    if (status != 0) {
        const std::string message = "Cannot read the dictionary list " + listing +
            ": file server error #" + std::to_string(status);
        // On failure the error is reported through ReportDictError with the file server's status,
        // and nothing is added to the list.
        ReportDictError(this, DICT_ERR_CONNECTION, message.c_str(), status);
        return;
    }
    // Every line that ends with a line feed names a dictionary.
    const char* p = text;
    // Empty lines are skipped and any text after the last line feed is ignored. Each name is
    // stored under the directory as given, with its colon.
    for (const char* end = std::strchr(p, '\n'); end != nullptr; end = std::strchr(p, '\n')) {
        if (end > p)
            list.AddItem(
                new PString((std::string(efdDirectory) + "/" + std::string(p, end)).c_str()));
        p = end + 1;
    }
    // The listing buffer is freed only after every line has been copied into its own PString.
    rfm_free_text_file(&text);
}

void DataBase::FillFilePrefix(const char* value)
{
    // Null adds nothing. Existing prefixes are kept, and the new elements are appended after the
    // replacements have been applied.
    PString text(value != nullptr ? value : "");
    ReplaceChar(text);
    SplitQuoted(text.gets(),
        [this](const std::string& element) { filePrefixes.AddItem(new PString(element.c_str())); });
}

void DataBase::LoadXfdNames(const char* efdDirectory, PStringList& list)
{
    if (efdDirectory == nullptr)
        return;
    // A leading ':' selects the file-server listing; otherwise the value is a blank-separated,
    // quotable list of local directories.
    if (efdDirectory[0] == ':') {
        LoadRemoteNames(efdDirectory, list);
        return;
    }
    SplitQuoted(efdDirectory, [&list](const std::string& directory) {
        // The pattern asks for names with a three-character extension, and HasDictionaryExtension
        // keeps only the four dictionary kinds, whatever their case.
        const std::string pattern = directory + "/*.???";
        find_t search;
        for (int rc = _dos_findfirst(pattern.c_str(), 0, &search); rc == 0;
             rc = _dos_findnext(&search)) {
            if (HasDictionaryExtension(search.name))
                list.AddItem(new PString((directory + "/" + search.name).c_str()));
        }
    });
}
