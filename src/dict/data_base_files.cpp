// DataBase: loading tables, placing and opening their data files, and the
// open-file cache.
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "base/perror.h"
#include "dict/data_base.h"
#include "dict/dict_error.h"
#include "dict/index_part.h"
#include "dict/relation.h"
#include "dict/xfd.h"
#include "diag/error_queue.h"
#include "diag/log.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"

namespace {

// Size of the buffer that rfm_info fills with one key's description; the last byte is forced to
// NUL before it is parsed.
constexpr std::int32_t kKeyInfoSize = 164;
// Far more keys than any indexed file has; ends the key loop on a server
// that never says "no more".
constexpr std::int32_t kMaxKeys = 256;

// Sends the error to the statement's own diagnostics when there is one, else to the connection's.
void ReportOnStatement(DataBase* connection, DiagStatement* statement, std::int32_t number,
    const std::string& text, std::int32_t native = 0)
{
    if (statement != nullptr)
        statement->PrintError(number, text.c_str(), native);
    else
        ::PrintError(nullptr, connection, nullptr, number, text.c_str(), native);
}

} // namespace

Relation* DataBase::GetRelation(const char* name_, DiagStatement* statement)
{
    // A null name is compared as the empty string.
    if (name_ == nullptr)
        name_ = "";
    // A table that is already loaded is returned without opening its file again.
    for (PListItem* node = relations.FirstItem(); node != nullptr; node = node->next)
        if (static_cast<Relation*>(node->object)->name == name_)
            return static_cast<Relation*>(node->object);

    RelBase* entry = nullptr;
    // Only RelBase entries can be loaded; views and any other catalog objects of the same name are
    // passed over.
    for (PListItem* node = catalog.FirstItem(); node != nullptr; node = node->next) {
        auto* candidate = static_cast<RelObject*>(node->object);
        if (candidate->IsA(RelBase::Class) && candidate->name == name_) {
            entry = static_cast<RelBase*>(candidate);
            break;
        }
    }
    std::unique_ptr<Relation> relation;
    // A missing entry, an entry whose dictionary member is set, or a failed read leaves `relation`
    // empty and ends in error 14.
    if (entry != nullptr && entry->dictionary == nullptr) {
        const std::unique_ptr<Efd> dictionary(
            ReadDictionary(entry->dictionaryPath.gets(), this, true));
        if (dictionary->error == 0) {
            // fieldsEnd is refreshed from this full read before Relation copies the entry.
            entry->fieldsEnd = static_cast<std::uint32_t>(dictionary->fieldsEnd);
            relation = std::make_unique<Relation>(*entry);
            // The condition number picks the record type's columns when the entry names one; a
            // failure discards the half-built table.
            if (relation->ReadXfd(*dictionary, entry->conditionNumber) != 0)
                relation.reset();
        }
    }
    if (!relation) {
        ReportOnStatement(this, statement, DICT_ERR_TABLE_NOT_FOUND, name_);
        return nullptr;
    }

    accessType access;
    // On failure the unique_ptr deletes the table, so nothing is added to `relations`.
    if (!FileOpenExists(relation->directory, relation->fileName, *relation, &access)) {
        ReportOnStatement(this, statement, DICT_ERR_TABLE_NOT_FOUND,
            std::string("File ") + name_ + " does not exist or bad XFD record length");
        return nullptr;
    }
    if (relation->organisation == ORG_INDEXED)
        LoadKeys(*relation, access.file);
    // The table is listed before the handle is closed; the handle was needed only to read the key
    // layout.
    Relation* loaded = relation.release();
    relations.AddItem(loaded);
    FileClose(*loaded, access);
    return loaded;
}

void DataBase::LoadKeys(Relation& relation, tRfmFile* file)
{
    char description[kKeyInfoSize];
    std::int32_t code = 0;
    // Example: a file with a primary and one alternate key answers codes 0 and 1, returns 0 for
    // code 2, and gets keyCount 2.
    for (; code < kMaxKeys; ++code) {
        std::memset(description, 0, sizeof description);
        if (rfm_info(file, code, description, sizeof description) == 0)
            break;
        description[sizeof description - 1] = '\0';
        LoadIndexPart(code, description, relation.attributes);
    }
    relation.keyCount = static_cast<std::int16_t>(code);
}

void DataBase::BuildPath(PString& directory, std::int32_t prefixIndex)
{
    // Example: with prefixes "/a" and "/b", index 1 gives "/b" and index 2 gives "".
    std::int32_t i = 0;
    for (PListItem* node = filePrefixes.FirstItem(); node != nullptr; node = node->next, ++i)
        if (i == prefixIndex) {
            directory = *static_cast<PString*>(node->object);
            return;
        }
    directory.puts("");
}

bool DataBase::FileOpenExists(
    PString& directory, PString& fileName, RelBase& entry, accessType* access)
{
    // existsAnswer 1 means known to exist and 2 known missing. It is trusted only when no handle
    // is wanted, since handing out a handle needs a real open.
    if (access == nullptr && entry.existsAnswer == 1)
        return true;
    if (access == nullptr && entry.existsAnswer == 2)
        return false;
    // Only tables with openMode 0 use the cache. A wanted handle is taken out of the cache and
    // handed over; otherwise the cached entry stays where it is.
    if (entry.openMode == 0) {
        if (OpenFiles* cached = FindCached(entry)) {
            if (access != nullptr) {
                access->file = cached->handle.file;
                access->sort = cached->handle.sort;
                access->descriptor = cached->handle.descriptor;
                Unlink(openFiles, cached);
                delete cached;
            }
            return true;
        }
    }
    bool found = false;
    if (directory.length() > 0) {
        found = Exists(directory, fileName, entry, access);
    } else {
        // An empty directory tries each prefix until one opens. When none does, `directory` holds
        // the last prefix tried, or stays empty if there are no prefixes.
        for (std::int32_t i = 0; i < filePrefixes.Count() && !found; ++i) {
            BuildPath(directory, i);
            found = Exists(directory, fileName, entry, access);
        }
    }
    // Only loaded tables remember the answer; catalog entries are checked again on each call.
    if (entry.IsA(Relation::Class))
        entry.existsAnswer = found ? 1 : 2;
    return found;
}

bool DataBase::Exists(PString& directory, PString& fileName, RelBase& entry, accessType* access)
{
    // Tables with any access are opened for change, read-only ones for reading.
    const bool change = entry.access != 0;
    switch (entry.organisation) {
    case ORG_INDEXED: {
        std::string name = fileName.gets();
        tRfmFile* file = nullptr;
        for (;;) {
            const std::string path = std::string(directory.gets()) + "/" + name;
            file = rfm_open(connection, path.c_str(), change ? 3 : 1, change ? 7 : 0, "0,0,0");
            const int status = rfm_conn_errno(connection);
            if (Trace.IsOn())
                Trace.Write("--->Open file=%s/%s, pointer=0x%" PRIxPTR " (%d, %d)\n",
                    directory.gets(), name.c_str(), reinterpret_cast<std::uintptr_t>(file), status,
                    rfm_conn_errio(connection));
            if (file != nullptr)
                break;
            // Example: "cust-data" not found is retried once as "cust_data"; no "-" remains after
            // that, so a second not-found fails.
            if (status == RFM_FILE_NOT_FOUND && name.find('-') != std::string::npos) {
                for (char& c : name)
                    if (c == '-')
                        c = '_';
                continue;
            }
            // When the server has too many files open, the oldest cached file is closed and the
            // open retried; with an empty cache it fails.
            if (status == RFM_TOO_MANY_FILES && UnloadOpenCache() == 1)
                continue;
            return false;
        }
        // The name that opened the file is stored back, so later opens use it directly.
        if (name != fileName.gets()) {
            fileName.puts(name.c_str());
            entry.fileName.puts(name.c_str());
        }
        if (access != nullptr)
            access->file = file;
        else
            rfm_close(file);
        return true;
    }
    case ORG_BINARY: {
        const std::string path = std::string(directory.gets()) + "/" + fileName.gets();
        int descriptor = -1;
        for (;;) {
            // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
            descriptor = ::open(path.c_str(), (change ? O_RDWR : O_RDONLY) | O_CLOEXEC);
            if (descriptor >= 0)
                break;
            if ((errno == EMFILE || errno == ENFILE) && UnloadOpenCache() == 1)
                continue;
            return false;
        }
        if (access != nullptr)
            access->descriptor = descriptor;
        else
            ::close(descriptor);
        return true;
    }
    // Sort files are never opened here.
    case ORG_SORT: PError::InternalError("Opening Sort !!"); return false;
    default: PError::InternalError("Invalid type in exist"); return true;
    }
}

void DataBase::Close(Relation& relation, accessType& access)
{
    // With caching off, or a table opened in a non-zero mode, the handle is closed at once.
    if (maxOpenCache <= 0 || relation.openMode != 0) {
        FileClose(relation, access);
        access.locked = false;
        return;
    }
    // Enough of the oldest entries are evicted to leave room for one: with a maximum of 10 and 10
    // cached, one is closed and the new one makes 10 again.
    if (openFiles.Count() >= maxOpenCache) {
        auto* oldest = static_cast<OpenFiles*>(openFiles.PList::GetFirst());
        while (oldest != nullptr && openFiles.Count() >= maxOpenCache) {
            Unlink(openFiles, oldest);
            FileClose(*oldest->relation, oldest->handle);
            delete oldest;
            oldest = static_cast<OpenFiles*>(openFiles.PList::GetFirst());
        }
    }
    // A handle that took no lock holds none: no call to release them.
    if (access.locked)
        FileUnlock(relation, access);
    access.locked = false;
    auto* cached = new OpenFiles;
    cached->handle.file = access.file;
    cached->handle.sort = access.sort;
    cached->handle.descriptor = access.descriptor;
    cached->relation = &relation;
    openFiles.AddItem(cached);
    // The cache owns the handle now.
    access.file = nullptr;
    access.sort = nullptr;
    access.descriptor = -1;
}

void DataBase::FileClose(Relation& relation, accessType& access)
{
    // Each case clears the handle it closed, so closing the same access twice does nothing more.
    switch (relation.organisation) {
    case ORG_INDEXED:
        if (access.file != nullptr)
            rfm_close(access.file);
        access.file = nullptr;
        break;
    case ORG_BINARY:
        if (access.descriptor >= 0)
            ::close(access.descriptor);
        access.descriptor = -1;
        break;
    case ORG_SORT:
        delete access.sort;
        access.sort = nullptr;
        break;
    default: break;
    }
}

void DataBase::FileUnlock(Relation& relation, accessType& access)
{
    // Only indexed files hold record locks to release.
    if (relation.organisation == ORG_INDEXED && access.file != nullptr)
        rfm_unlock(access.file);
}

std::int32_t DataBase::UnloadOpenCache()
{
    // The first cached entry is the oldest; closing it frees one open file for the retries in
    // Exists.
    auto* oldest = static_cast<OpenFiles*>(openFiles.PList::GetFirst());
    if (oldest == nullptr)
        return 0;
    Unlink(openFiles, oldest);
    FileClose(*oldest->relation, oldest->handle);
    delete oldest;
    return 1;
}
