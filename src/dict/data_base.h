// DataBase: one ODBC connection to a data source. It owns its catalog of
// tables (RelBase), the tables loaded so far (Relation), its views, its
// statements, its open-file cache, the file-server session handed to
// Connect and the settings read at connect time.
//
// Life: constructed for SQLAllocConnect (the caller appends it to the
// environment's list), Connect after the file-server login, then any number
// of GetRelation / file / transaction calls, then Clear (SQLDisconnect) and
// destruction, which ends the file-server session. Connect may be called
// again after Clear; it then ends the previous file-server session first.
//
// The connection-time settings (cblFlags, stringsNotNull, julianBase, ...)
// are plain fields, read by the value layer.
//
// Statements reach this layer only through the diagnostics seam: the
// statement classes live above it and derive from DiagStatement, which is
// what GetRelation, Transact and isStmt take. Statements, views and XML
// readers are deleted through their virtual destructors.
//
// Connect reads the view files into `viewFiles`; the SQL front end above this
// layer runs them on the connection afterwards (RunViewFiles).
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "dates/julian.h"
#include "dict/access_type.h"
#include "diag/diag_handle.h"
#include "dict/rel_object.h"

class Relation;
class RelView;
class SqlParser;
struct tRfmConn;
struct tRfmFile;

class EnvirIni;

// Size of the open-file cache when the data source does not set "MaxOpenCache".
inline constexpr std::int32_t kDefaultMaxOpenCache = 10;

// Settings that act only while the catalog is built.
struct CatalogSettings {
    PString subSection;          // SubDSN, or the data-source name
    std::int32_t fileCase = 0;   // 1 lower-case, 2 upper-case data-file names
    bool readOnlyDefault = true; // tables are read-only unless ReadOnly=NO
};

class DataBase : public DiagConnection {
    P_CLASS_IDENTITY(DataBase, DiagConnection)

public:
    // `environment_` is the Environment that owns the connection (its
    // diagnostic base; the ODBC layer knows the full class).
    explicit DataBase(DiagEnvironment* environment_ = nullptr);
    DataBase(const DataBase&) = delete;
    DataBase& operator=(const DataBase&) = delete;
    ~DataBase() override;

    // Reads the data source's settings, lists and reads its dictionaries
    // into `catalog` and reads its view files. 0, 1 (warnings queued) or -1.
    // Takes over the logged-in `connection_` in every case, also on failure:
    // the destructor (or the next Connect with another session) ends it.
    std::int32_t Connect(const char* efdDirectory, tRfmConn* connection_);

    // Reads the data source's settings for `dsn` into the fields below
    // (Replace, Font, CblFlags, SignedIndex, StringsNotNull, ExactNumeric,
    // FilePrefix, FileSuffix, JulianBaseDate, MaxOpenCache) and returns those that act
    // only while the catalog is built.
    CatalogSettings ReadSettings(EnvirIni& ini);

    // The loaded table of that name, loading it on first use (columns from
    // the dictionary, key layout from the file server); null after reporting
    // error 14 on the statement (on the connection when `statement` is null).
    Relation* GetRelation(const char* name_, DiagStatement* statement);

    // The loaded table, else the catalog entry of that name, else null.
    RelObject* GetRelObject(const char* name_);
    // The stored view of that name; defined together with the view class.
    RelView* GetRelView(const char* name_);
    // Removes a loaded table and deletes it.
    void RemoveRelation(Relation* relation);
    bool isStmt(const DiagStatement* statement) const;

    // File placement and the open-file cache.
    // Whether the entry's data file can be opened. With `access` the open
    // handle is handed over in it (the caller then owns it and gives it back
    // with Close or FileClose); without, the file is closed again. An empty
    // `directory` is looked for along FilePrefix and keeps the one found.
    bool FileOpenExists(PString& directory, PString& fileName, RelBase& entry, accessType* access);
    // Opens directory/fileName by the entry's organisation (retrying 130 with
    // "-" turned into "_", and 104 or too many local files after closing the
    // oldest cached file).
    bool Exists(PString& directory, PString& fileName, RelBase& entry, accessType* access);
    // `directory` becomes FilePrefix element `prefixIndex` (empty past the end).
    void BuildPath(PString& directory, std::int32_t prefixIndex);
    // Hands an open handle back: it is kept in the open-file cache (its record
    // locks released when it took any, `access.locked`) or closed. `access` is
    // left without a handle either way.
    void Close(Relation& relation, accessType& access);
    void FileClose(Relation& relation, accessType& access);
    void FileUnlock(Relation& relation, accessType& access);
    // 1 after closing and dropping the oldest cached file, 0 when none is cached.
    std::int32_t UnloadOpenCache();

    // Transactions through the file server. 0, or -1 after error 16.
    std::int32_t SetAutoCommit(bool on);
    std::int32_t Commit();
    std::int32_t Rollback();
    // Begins a transaction before a change when autocommit is off; the error
    // goes to the statement (the connection when it is null).
    std::int32_t Transact(DiagStatement* statement);

    // Deletes diagnostics, statements, cached files, catalog, tables, views
    // and XML readers, then commits an open transaction. 0 or -1.
    std::int32_t Clear();

    DiagEnvironment* DiagEnvironmentOf() const override { return environment; }

    // Setting values: Replace pairs, their application, FilePrefix.
    void ReplaceChar(PString& text) const;
    void FillReplace(const char* value);
    void FillFilePrefix(const char* value);

    // Appends the dictionary files named by an EfdDirectory value to `list`
    // (directories separated by blanks, quoted ones may hold blanks; a value
    // starting with ":" names a listing on the file server).
    // A listing on the file server that cannot be fetched reports error 6.
    void LoadXfdNames(const char* efdDirectory, PStringList& list);

    PString dsn;
    PString userId;
    tRfmConn* connection = nullptr;
    RelObjectList catalog;    // owned
    RelationList relations;   // owned
    RelViewList views;        // owned
    PStringList filePrefixes; // owned
    PString fileSuffix;
    PStringKeyObjectList replacements; // owned
    OpenFilesList openFiles;           // owned
    bool signedIndex = false;
    // UseIndexes: key ranges and key order serve WHERE and ORDER BY (on by
    // default; off, every table is scanned whole and every ORDER BY sorted).
    bool useIndexes = true;
    bool stringsNotNull = false;
    // ExactNumeric: decimal fields with decimals or of more than 9 digits are
    // described as SQL_DECIMAL (exact text by default) instead of SQL_DOUBLE.
    bool exactNumeric = false;
    // BatchReads: the most records a table cursor reads ahead per request
    // from a file server that offers batched reads; 0 reads one at a time.
    std::int32_t batchReads = kBatchReadsDefault;
    static constexpr std::int32_t kBatchReadsDefault = 1024;
    static constexpr std::int32_t kBatchReadsMax = 4096;
    // JoinCache: how often an inner table of a join is started (once per row
    // of the tables before it) before it may be read whole into memory and
    // its scans answered from there (exec/inner_cache.h); 0 never.
    std::int32_t joinCache = kJoinCacheDefault;
    static constexpr std::int32_t kJoinCacheDefault = 128;
    // HashGroups: the most groups a GROUP BY aggregates in memory as the rows
    // come; with more it sorts the rows instead. 0 always sorts.
    std::int32_t hashGroups = kHashGroupsDefault;
    static constexpr std::int32_t kHashGroupsDefault = 10000;
    bool oem = false;
    bool cblFlags = false;                        // any of -Dcm, -Dcn, -Dci
    bool cblFlagsM = false;                       // -Dcm
    bool cblFlagsN = false;                       // -Dcn
    XmlfdList xmlDictionaries;                    // owned
    std::int32_t julianBase = kDefaultJulianBase; // day number of JulianBaseDate
    std::int32_t accessMode = 0;
    std::int32_t quietMode = 0;
    DiagEnvironment* environment = nullptr;
    std::int32_t autoCommit = 1;
    bool inTransaction = false;
    std::int32_t maxOpenCache = kDefaultMaxOpenCache;
    SqlParserList statements;
    // The view files read at connect time: path -> statement text (the
    // lines joined with a blank after each), in listing order. Owned.
    PStringKeyObjectList viewFiles;

private:
    // The open-file cache entry of this very table, or null.
    OpenFiles* FindCached(const RelBase& entry) const;
    void LoadRemoteNames(const char* efdDirectory, PStringList& list);
    // The passes of Connect.
    std::int32_t ReadCatalog(PStringList& names, const CatalogSettings& settings, EnvirIni& ini);
    std::int32_t AddCatalogEntries(
        const char* path, const CatalogSettings& settings, EnvirIni& ini);
    void ReadViewFile(const char* path);
    // Loads the key layout of an open indexed file into the table's columns.
    void LoadKeys(Relation& relation, tRfmFile* file);
    // Drops settings lists and the catalog, leaving an unconnected state.
    void ReleaseSettings();
    // Ends and frees the file-server session, if any.
    void EndSession();
    // Releases a queue of PObjects owned through `list` (virtual destructors).
    static void DeleteAll(PList& list);
    // Unlinks the node holding `object` (not deleting it); false when absent.
    static bool Unlink(PList& list, const PObject* object);
};
