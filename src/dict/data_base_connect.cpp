// DataBase::Connect: reading the data source's settings and dictionaries
// into the table catalog, and reading its view files.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "base/pkey_object.h"
#include "dict/data_base.h"
#include "dict/dict_error.h"
#include "dict/envir_ini.h"
#include "dict/xfd.h"
#include "diag/error_queue.h"
#include "diag/errors.h"
#include "fsclient/rfm_text_file.h"

namespace {

// Buffer size handed to ini.Read when looking up one table's own setting value.
constexpr std::int32_t kValueBuffer = 4096;
constexpr const char* kBase = "ODBC.INI";
// When accessMode equals this, every catalog entry gets access 0, whatever the table's ReadOnly or
// WriteAllowed setting says.
constexpr std::int32_t kReadOnlyDriver = 1; // SQL_MODE_READ_ONLY
// View files are capped at 16 << 20 = 16777216 bytes; the size is checked after each block is
// appended, and a larger file is reported and skipped.
constexpr std::size_t kMaxViewFile = 16u << 20;

// Each char is cast to unsigned char before std::toupper, because a negative plain char is outside
// the range toupper accepts.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The dictionary's base name (after the last "/", without its four-character
// extension) and its extension's letters, both in upper case.
void SplitDictionaryPath(const char* path, std::string& base, std::string& extension)
{
    const char* slash = std::strrchr(path, '/');
    std::string file = slash != nullptr ? slash + 1 : path;
    extension.clear();
    // Example: "/d/CUST.xfd" gives file "CUST.xfd", extension Upper("xfd") = "XFD" and base
    // "CUST". A name shorter than four characters keeps an empty extension and is wholly the base.
    if (file.size() >= 4) {
        extension = Upper(file.substr(file.size() - 3));
        file.resize(file.size() - 4);
    }
    base = Upper(file);
}

// True for a value starting with "/", "@" or "\", or with ":" as its second character, as in
// "C:..."; an empty value is never a full path.
bool IsFullPath(const std::string& value)
{
    return !value.empty() &&
        (value[0] == '/' || value[0] == '@' || value[0] == '\\' ||
            (value.size() > 1 && value[1] == ':'));
}

} // namespace

std::int32_t DataBase::Connect(const char* efdDirectory, tRfmConn* connection_)
{
    // A connection made again after Clear: the earlier session and settings go.
    if (connection != connection_)
        EndSession();
    connection = connection_;
    // The catalog and settings lists are emptied before ReadSettings refills them, so a repeated
    // Connect does not add onto the previous connect's entries.
    ReleaseSettings();

    EnvirIni ini;
    const CatalogSettings settings = ReadSettings(ini);

    PStringList names;
    LoadXfdNames(efdDirectory, names);
    // ReadCatalog stops at the first failing dictionary; every name is still freed by the loop
    // below.
    std::int32_t result = ReadCatalog(names, settings, ini);

    // Second pass: the view files. Every list element is freed here.
    for (PListItem* node = names.FirstItem(); node != nullptr; node = node->next) {
        auto* path = static_cast<PString*>(node->object);
        std::string base;
        std::string extension;
        SplitDictionaryPath(path->gets(), base, extension);
        // View files are read only when the whole catalog was built; an error in a view file is
        // queued and does not stop the other files.
        if (result == 0 && !extension.empty() && extension[0] == 'V')
            ReadViewFile(path->gets());
        delete path;
    }
    names.RemoveAll();
    if (result < 0)
        return -1;
    // Reached with result 0, so the outcome now depends only on the queued diagnostics, such as a
    // missing view file.
    return LookError(nullptr, this, nullptr);
}

std::int32_t DataBase::ReadCatalog(
    PStringList& names, const CatalogSettings& settings, EnvirIni& ini)
{
    // Dictionaries are added in listing order, so when two share a name the one listed first
    // becomes the catalog entry.
    for (PListItem* node = names.FirstItem(); node != nullptr; node = node->next)
        if (AddCatalogEntries(static_cast<PString*>(node->object)->gets(), settings, ini) < 0)
            return -1;
    return 0;
}

std::int32_t DataBase::AddCatalogEntries(
    const char* path, const CatalogSettings& settings, EnvirIni& ini)
{
    std::string base;
    std::string extension;
    SplitDictionaryPath(path, base, extension);
    // Files whose extension starts with "V" are view files and are left to the second pass of
    // Connect.
    if (!extension.empty() && extension[0] == 'V')
        return 0;
    // The first dictionary found for a name wins.
    const PString normalised = RelObject::NormaliseName(base.c_str());
    for (PListItem* node = catalog.FirstItem(); node != nullptr; node = node->next)
        if (static_cast<RelObject*>(node->object)->name == normalised.gets())
            return 0;

    // The table's own setting: a data-file name or full path, and its access.
    bool readOnly = settings.readOnlyDefault;
    std::string directory;
    std::string fileName;
    bool named = false;
    std::string value = ini.Read(settings.subSection.gets(), base.c_str(), kValueBuffer, kBase);
    if (!value.empty()) {
        // Example: "custdata WriteAllowed" leaves value "custdata" and makes the table writable. "
        // WriteAllowed" is looked for first, so it wins when both words appear.
        if (const auto at = value.find(" WriteAllowed"); at != std::string::npos) {
            value.resize(at);
            readOnly = false;
        } else if (const auto ro = value.find(" ReadOnly"); ro != std::string::npos) {
            value.resize(ro);
            readOnly = true;
        }
        PString replaced(value.c_str());
        // Replace pairs are applied only after the access word is cut off, so they act on the file
        // name or path alone.
        ReplaceChar(replaced);
        value = replaced.gets();
        // Example: "/data/files/cust.dat " is trimmed and split at its last slash into directory
        // "/data/files" and fileName "cust.dat". "C:cust" has no separator and ends Connect with
        // an error.
        if (IsFullPath(value)) {
            std::string trimmed = value;
            while (!trimmed.empty() && trimmed.back() == ' ')
                trimmed.pop_back();
            const auto separator = trimmed.find_last_of("/\\");
            if (separator == std::string::npos) {
                const std::string text = "Expected full path name found <" + value + ">";
                ReportDictError(this, DICT_ERR_CONNECTION, text.c_str(), 0);
                return -1;
            }
            directory = trimmed.substr(0, separator);
            fileName = trimmed.substr(separator + 1);
        } else {
            fileName = value;
        }
        named = true;
    }

    const std::unique_ptr<Efd> dictionary(ReadDictionary(path, this, false));
    if (dictionary->error != 0)
        return -1;

    // The dictionary's own file name is used only when the table's setting named none.
    if (!named)
        fileName = dictionary->fileName.gets();
    // The case is changed before the suffix is added, so the suffix keeps its own case: "Cust"
    // with fileCase 1 and suffix "DAT" becomes "cust.DAT".
    if (settings.fileCase == 1)
        fileName = Lower(fileName);
    else if (settings.fileCase == 2)
        fileName = Upper(fileName);
    if (fileSuffix.length() > 0)
        fileName += std::string(".") + fileSuffix.gets();

    auto* entry = new RelBase(dictionary->name.gets(), this);
    entry->directory.puts(directory.c_str());
    entry->fileName.puts(fileName.c_str());
    entry->organisation = dictionary->organisation;
    entry->minRecord = static_cast<std::uint32_t>(dictionary->minRecord);
    entry->maxRecord = static_cast<std::uint32_t>(dictionary->maxRecord);
    entry->fieldsEnd = static_cast<std::uint32_t>(dictionary->fieldsEnd);
    // Exists opens a file for change only when this access is nonzero.
    entry->access = (accessMode == kReadOnlyDriver || readOnly) ? 0 : ACCESS_ALL;
    // The path is kept so that GetRelation can read the dictionary again in full when the table is
    // first used.
    entry->dictionaryPath.puts(path);
    catalog.AddItem(entry);

    // One more entry per named record type, on the same file.
    for (std::int16_t n = dictionary->getNextTableCond(); n != 0;
         n = dictionary->getNextTableCond()) {
        const PString table = dictionary->getTableCond(n);
        if (table.length() == 0)
            break;
        // Each record-type entry is a copy of the base entry, so it shares its file, directory,
        // record sizes and access; only its name and condition number differ. The loop ends at
        // number 0 or at an empty name.
        auto* recordType = new RelBase(*entry);
        recordType->name = RelObject::NormaliseName(table.gets());
        recordType->conditionNumber = n;
        catalog.AddItem(recordType);
    }
    return 0;
}

void DataBase::ReadViewFile(const char* path)
{
    std::string text;
    // A path starting with ":" is fetched from the file server with the colon stripped; failure is
    // queued as an error and the view is skipped.
    if (path[0] == ':') {
        char* remote = nullptr;
        const int status = rfm_get_text_file(connection, path + 1, &remote);
        if (status != 0) {
            const std::string message = std::string(path) + " not found";
            ReportDictError(this, DICT_ERR_CONNECTION, message.c_str(), status);
            return;
        }
        text = remote;
        rfm_free_text_file(&remote);
    } else {
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // A stream can fail without setting errno; ENOENT is used then, so the report carries
            // a nonzero native code.
            const int native = errno != 0 ? errno : ENOENT;
            const std::string message = std::string(path) + " not found";
            ReportDictError(this, DICT_ERR_CONNECTION, message.c_str(), native);
            return;
        }
        char block[4096];
        // The last read fails on a short block but still has gcount() > 0, so the tail is
        // appended; the loop ends when nothing more is read.
        while (in.read(block, sizeof block) || in.gcount() > 0) {
            text.append(block, static_cast<std::size_t>(in.gcount()));
            if (text.size() > kMaxViewFile) {
                const std::string message = std::string(path) + ": view file too large";
                ReportDictError(this, DICT_ERR_CONNECTION, message.c_str(), 0);
                return;
            }
        }
    }
    // Every line unchanged (without its line end), one blank after each.
    std::string statement;
    std::size_t from = 0;
    // Example: "SELECT a\r\nFROM t" becomes "SELECT a FROM t ". A trailing carriage return is
    // dropped, and a last line with no line end is still taken.
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::size_t stop = end;
        if (stop > from && text[stop - 1] == '\r')
            --stop;
        statement.append(text, from, stop - from);
        statement += ' ';
        from = end + 1;
    }
    // The SQL front end runs the statements (RunViewFiles) once Connect returns.
    viewFiles.AddItem(new PStringKeyObject(PString(path), PString(statement.c_str())));
}
