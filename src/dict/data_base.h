// DataBase: one ODBC connection to a data source. It owns its catalog of
// tables (RelBase), the tables loaded so far (Relation), its views, its
// statements, its open-file cache and the settings read at connect time.
//
// Life: constructed for SQLAllocConnect (the caller appends it to the
// environment's list), Connect after the file-server login, then any number
// of GetRelation / file calls, then Clear (SQLDisconnect) and destruction.
//
// The connection-time settings (cblFlags, stringsNotNull, julianBase, ...)
// are plain fields, read by the value layer.
//
// Built so far: the settings (ReadSettings), catalog lookups, Replace and
// FilePrefix values and the local dictionary listing. Connect, GetRelation,
// the file calls, transactions and Clear need the file server and the
// statement layers and are declared only; FileOpenExists answers from a
// remembered answer and otherwise reports "not supported yet". Until Clear
// exists the destructor releases the catalog, loaded tables, replacement
// pairs, prefixes and cached-file records, but not views, statements or XML
// readers (their classes live in higher layers).
#pragma once

#include <cstdint>

#include "base/pobject.h"
#include "base/pstring.h"
#include "base/typed_list.h"
#include "dict/access_type.h"
#include "diag/diag_handle.h"
#include "dict/rel_object.h"

class Relation;
class RelView;
class SqlParser;
struct tRfmConn;

class EnvirIni;

// Settings that act only while the catalog is built.
struct CatalogSettings {
    PString subSection;            // SubDSN, or the data-source name
    std::int32_t fileCase = 0;     // 1 lower-case, 2 upper-case data-file names
    bool readOnlyDefault = true;   // tables are read-only unless ReadOnly=NO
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
    // into `catalog` and runs its view files. 0, 1 (warnings queued) or -1.
    std::int32_t Connect(const char* efdDirectory, tRfmConn* connection_);

    // Reads the data source's settings for `dsn` into the fields below
    // (Replace, Font, CblFlags, SignedIndex, StringsNotNull, FilePrefix,
    // FileSuffix, JulianBaseDate, MaxOpenCache) and returns those that act
    // only while the catalog is built.
    CatalogSettings ReadSettings(EnvirIni& ini);

    // The loaded table of that name, loading it on first use; null after
    // reporting "not found" on the statement.
    Relation* GetRelation(const char* name_, SqlParser* statement);

    // The loaded table, else the catalog entry of that name, else null.
    RelObject* GetRelObject(const char* name_);
    RelView* GetRelView(const char* name_);
    // Removes a loaded table and deletes it.
    void RemoveRelation(Relation* relation);
    bool isStmt(const SqlParser* statement);

    // File placement and the open-file cache.
    bool FileOpenExists(PString& directory, PString& fileName, RelBase& entry,
                        accessType* access);
    bool Exists(PString& directory, PString& fileName, RelBase& entry, accessType* access);
    void BuildPath(PString& directory, std::int32_t prefixIndex);
    void Close(Relation& relation, accessType& access);
    void FileClose(Relation& relation, accessType& access);
    void FileUnlock(Relation& relation, accessType& access);
    std::int32_t UnloadOpenCache();

    // Transactions through the file server.
    std::int32_t SetAutoCommit(bool on);
    std::int32_t Commit();
    std::int32_t Rollback();
    std::int32_t Transact(SqlParser* statement);

    std::int32_t Clear();

    DiagEnvironment* DiagEnvironmentOf() const override { return environment; }

    // Setting values: Replace pairs, their application, FilePrefix.
    void ReplaceChar(PString& text) const;
    void FillReplace(const char* value);
    void FillFilePrefix(const char* value);

    // Appends the dictionary files named by an EfdDirectory value to `list`
    // (directories separated by blanks, quoted ones may hold blanks; a value
    // starting with ":" names a listing on the file server).
    void LoadXfdNames(const char* efdDirectory, PStringList& list);

    PString dsn;
    PString userId;
    tRfmConn* connection = nullptr;
    RelObjectList catalog;                 // owned
    RelationList relations;                // owned
    RelViewList views;                     // owned
    PStringList filePrefixes;              // owned
    PString fileSuffix;
    PStringKeyObjectList replacements;     // owned
    OpenFilesList openFiles;               // owned
    bool signedIndex = false;
    bool stringsNotNull = false;
    bool oem = false;
    bool cblFlags = false;                 // any of -Dcm, -Dcn, -Dci
    bool cblFlagsM = false;                // -Dcm
    bool cblFlagsN = false;                // -Dcn
    XmlfdList xmlDictionaries;             // owned
    std::int32_t julianBase = 6;           // day number of JulianBaseDate
    std::int32_t accessMode = 0;
    std::int32_t quietMode = 0;
    DiagEnvironment* environment = nullptr;
    std::int32_t autoCommit = 1;
    bool inTransaction = false;
    std::int32_t maxOpenCache = 10;
    SqlParserList statements;
};
