// The connected data source against a real brindle on loopback, with the demo
// tables loaded by `brindle load`: loading tables and their key layout, file
// placement and its retries, the open-file cache, transactions and remote
// dictionary listings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/pkey_object.h"
#include "dict/data_base.h"
#include "dict/relation.h"
#include "diag/error_queue.h"
#include "diag/log.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_login.h"
#include "source_fixture.h"

namespace {

using dicttest::Login;
using dicttest::TempHome;
using e2e::Brindle;

// Puts a DataBase in the connection slot, and its parent pointer lets a test model a statement
// nested inside another.
class FakeStatement : public DiagStatement {
public:
    FakeStatement(DataBase* db_, FakeStatement* parent_) : db(db_), parent(parent_) { }
    DiagConnection* DiagConnectionOf() const override { return db; }
    DiagStatement* DiagParent() const override { return parent; }

    DataBase* db;
    FakeStatement* parent;
};

// Repeats GetError until it stops returning 0, adding one "state text" line per message.
std::string Messages(const DiagConnection* connection, const DiagStatement* statement)
{
    std::string all;
    char state[6];
    char text[512];
    std::int16_t length = 0;
    std::int32_t native = 0;
    while (
        GetError(nullptr, connection, statement, state, &native, text, sizeof text, &length) == 0)
        all += std::string(state) + " " + text + "\n";
    return all;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Linear scan by exact name; returns null when no column matches.
Attribute* Column(Relation& relation, const char* name)
{
    for (PListItem* node = relation.attributes.FirstItem(); node != nullptr; node = node->next)
        if (static_cast<Attribute*>(node->object)->name == name)
            return static_cast<Attribute*>(node->object);
    return nullptr;
}

class BrindleSourceTest : public ::testing::Test {
protected:
    // Each test gets a settings home named after itself, so tests never see each other's files.
    BrindleSourceTest() : home(::testing::UnitTest::GetInstance()->current_test_info()->name()) { }

    // Starts brindle with `extra` options and loads the demo tables named
    // (table -> file name under the root).
    void StartServer(const std::vector<std::pair<std::string, std::string>>& tables,
        const std::vector<std::string>& extra = {})
    {
        std::string error;
        // Any failure description is left in error and printed by the assertion below.
        server = Brindle::start("sha1", error, extra);
        ASSERT_NE(server, nullptr) << error;
        const std::string demo = dicttest::DemoDirectory();
        // Each pair loads the demo dictionary and data for table and stores them under the given
        // file name on the server.
        for (const auto& [table, file] : tables)
            ASSERT_TRUE(
                server->load(demo + "/" + table + ".xfd", demo + "/" + table + ".dat", file))
                << table;
    }

    // Connects data source DEMO with `settings` over `efdDirectory`.
    std::int32_t ConnectWith(
        const std::string& settings, const std::string& efdDirectory = dicttest::DemoDirectory())
    {
        home.WriteIni("[DEMO]\n" + settings);
        db = std::make_unique<DataBase>();
        db->dsn.puts("DEMO");
        // A failed login is recorded, but Connect still runs with the null session.
        tRfmConn* session = Login(*server);
        EXPECT_NE(session, nullptr);
        return db->Connect(efdDirectory.c_str(), session);
    }

    // The record count of a file as another client sees it, or -1.
    std::int32_t CountSeenByOthers(const char* file) const
    {
        // A second, separate login, so the count shows only what has been committed, not this
        // connection's pending writes.
        tRfmConn* other = Login(*server);
        if (other == nullptr)
            return -1;
        std::int32_t count = -1;
        if (tRfmFile* f = rfm_open(other, file, 1, 0, "0,0,0")) {
            char text[64] = {};
            // The info text is read as a decimal count; a zero return leaves the -1.
            if (rfm_info(f, -4, text, sizeof text) != 0)
                count = std::atoi(text);
            rfm_close(f);
        }
        // The extra session is ended and deleted on every path once the login has succeeded.
        rfm_exit(other);
        rfm_conn_delete(other);
        return count;
    }

    TempHome home;
    std::unique_ptr<Brindle> server;
    std::unique_ptr<DataBase> db;
};

TEST_F(BrindleSourceTest, LoadsColumnsAndTheKeyLayoutOnce)
{
    StartServer({{"orderline", "orderline"}, {"customer", "customer"}});
    ASSERT_EQ(ConnectWith(""), 0) << Messages(db.get(), nullptr);

    Relation* lines = db->GetRelation("ORDERLINE", nullptr);
    ASSERT_NE(lines, nullptr) << Messages(db.get(), nullptr);
    EXPECT_EQ(lines->keyCount, 2);
    EXPECT_EQ(lines->attributes.Count(), 5);
    // Key 1 spans two columns, key 2 allows duplicates.
    Attribute* order = Column(*lines, "LIN_ORDER");
    Attribute* number = Column(*lines, "LIN_NO");
    Attribute* product = Column(*lines, "LIN_PROD");
    ASSERT_TRUE(order != nullptr && number != nullptr && product != nullptr);
    EXPECT_EQ(order->GetIndexPart(1), 1);
    EXPECT_EQ(number->GetIndexPart(1), 2);
    EXPECT_FALSE(order->IsIndexDups(1));
    EXPECT_EQ(product->GetIndexPart(2), 1);
    EXPECT_TRUE(product->IsIndexDups(2));
    // LIN_QTY belongs to no key, so it has no index parts; existsAnswer 1 marks a file that was
    // found, against 2 for a missing one in connect_test.
    EXPECT_EQ(Column(*lines, "LIN_QTY")->indexParts.Count(), 0);
    EXPECT_EQ(lines->existsAnswer, 1u);
    EXPECT_EQ(db->openFiles.Count(), 0) << "the file is closed again, not cached";

    // A second lookup returns the same object, and GetRelObject finds it too.
    EXPECT_EQ(db->GetRelation("ORDERLINE", nullptr), lines);
    EXPECT_EQ(db->GetRelObject("ORDERLINE"), lines);
    // Removed tables are loaded afresh.
    db->RemoveRelation(lines);
    Relation* again = db->GetRelation("ORDERLINE", nullptr);
    ASSERT_NE(again, nullptr);
    // Only the reloaded ORDERLINE is held; CUSTOMER was never asked for.
    EXPECT_EQ(db->relations.Count(), 1);
}

TEST_F(BrindleSourceTest, TablesThatCannotBeLoadedAreReportedOnTheOutermostStatement)
{
    StartServer({{"customer", "customer"}});
    ASSERT_EQ(ConnectWith(""), 0);
    // outer has no parent and inner's parent is outer; both failures are read back from outer.
    FakeStatement outer(db.get(), nullptr);
    FakeStatement inner(db.get(), &outer);

    EXPECT_EQ(db->GetRelation("PRODUCT", &outer), nullptr);
    std::string messages = Messages(nullptr, &outer);
    EXPECT_NE(messages.find("Base table or view not found"), std::string::npos) << messages;
    EXPECT_NE(
        messages.find("File PRODUCT does not exist or bad XFD record length"), std::string::npos)
        << messages;
    // A failed load adds nothing to the connection's relations.
    EXPECT_EQ(db->relations.Count(), 0);

    EXPECT_EQ(db->GetRelation("NOSUCH", &inner), nullptr);
    messages = Messages(nullptr, &outer);
    // The nested statement's failure is marked with a (subquery) prefix before the table name.
    EXPECT_NE(messages.find("(subquery)NOSUCH"), std::string::npos) << messages;
}

TEST_F(BrindleSourceTest, FileCaseSuffixPrefixesAndPerTablePaths)
{
    StartServer({{"customer", "lib/CUSTOMER.dat"}, {"orders", "sales/ORDS.dat"}});
    // FileCase=2 upper-cases and FileSuffix appends, so CUSTOMER is sought as CUSTOMER.dat under
    // /missing and then under the quoted /lib, where it is found; ORDERS has its own path, and its
    // name ords becomes ORDS.dat.
    ASSERT_EQ(ConnectWith("FileCase=2\nFileSuffix=dat\nFilePrefix=/missing \"/lib\"\n"
                          "ORDERS=/sales/ords WriteAllowed\n"),
        0)
        << Messages(db.get(), nullptr);

    Relation* customer = db->GetRelation("CUSTOMER", nullptr);
    ASSERT_NE(customer, nullptr) << Messages(db.get(), nullptr);
    EXPECT_STREQ(customer->directory.gets(), "/lib") << "the prefix where the file was found";
    // No WriteAllowed and no ReadOnly=NO, so CUSTOMER stays read-only (0), while ORDERS gets
    // ACCESS_ALL.
    EXPECT_EQ(customer->access, 0);

    Relation* orders = db->GetRelation("ORDERS", nullptr);
    ASSERT_NE(orders, nullptr) << Messages(db.get(), nullptr);
    EXPECT_STREQ(orders->directory.gets(), "/sales");
    EXPECT_STREQ(orders->fileName.gets(), "ORDS.dat");
    EXPECT_EQ(orders->access, ACCESS_ALL);
}

TEST_F(BrindleSourceTest, HyphenatedNamesAreRetriedWithUnderscores)
{
    // The data is stored as cust_data, but the edited dictionary names cust-data, so the first
    // open fails and the retry with underscores succeeds.
    StartServer({{"customer", "cust_data"}});
    std::string dictionary = ReadFile(dicttest::DemoDirectory() + "/customer.xfd");
    // Replaces the 10 characters ",customer," with ",cust-data,".
    dictionary.replace(dictionary.find(",customer,"), 10, ",cust-data,");
    home.WriteFile("dicts/customer.xfd", dictionary);
    ASSERT_EQ(ConnectWith("", (home.root() / "dicts").string()), 0);

    const std::string trace = (home.root() / "trace.log").string();
    // Traces to a file under the test's home instead of the per-process name; the trace is closed
    // and switched off again right after the lookup.
    Trace.OpenPath(trace.c_str());
    Relation* customer = db->GetRelation("CUSTOMER", nullptr);
    Trace.Close();
    Trace.SetOn(false);
    ASSERT_NE(customer, nullptr) << Messages(db.get(), nullptr);
    EXPECT_STREQ(customer->fileName.gets(), "cust_data");
    // Both opens are traced: the refused one with its status, then the retry.
    const std::string lines = ReadFile(trace);
    EXPECT_NE(lines.find("--->Open file=./cust-data, pointer=0x0 (130, "), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("--->Open file=./cust_data, pointer=0x"), std::string::npos) << lines;
}

TEST_F(BrindleSourceTest, OpenFileCacheKeepsTheNewestFiles)
{
    StartServer({{"customer", "customer"}, {"orders", "orders"}, {"product", "product"}});
    ASSERT_EQ(ConnectWith("MaxOpenCache=2\n"), 0);
    ASSERT_EQ(db->maxOpenCache, 2);
    std::vector<Relation*> tables;
    for (const char* name : {"CUSTOMER", "ORDERS", "PRODUCT"}) {
        Relation* table = db->GetRelation(name, nullptr);
        ASSERT_NE(table, nullptr) << name;
        accessType access;
        ASSERT_TRUE(table->FileOpenExists(&access)) << name;
        ASSERT_NE(access.file, nullptr);
        // Close hands the handle to the cache and clears access.file; with a limit of 2 the
        // oldest, CUSTOMER, is dropped, leaving ORDERS and then PRODUCT.
        db->Close(*table, access);
        EXPECT_EQ(access.file, nullptr) << "the cache holds the handle now";
        tables.push_back(table);
    }
    ASSERT_EQ(db->openFiles.Count(), 2);
    auto* first = static_cast<OpenFiles*>(db->openFiles.FirstItem()->object);
    auto* second = static_cast<OpenFiles*>(db->openFiles.FirstItem()->next->object);
    EXPECT_EQ(first->relation, tables[1]);
    EXPECT_EQ(second->relation, tables[2]);

    // A cached file is handed over instead of being opened again.
    tRfmFile* cachedHandle = first->handle.file;
    accessType access;
    // Opening a cached table takes its handle out of the cache: same handle, count 2 to 1.
    ASSERT_TRUE(tables[1]->FileOpenExists(&access));
    EXPECT_EQ(access.file, cachedHandle);
    EXPECT_EQ(db->openFiles.Count(), 1);
    char record[64];
    // A positive result means a record was read, so the handle is still open.
    EXPECT_GT(rfm_next(access.file, record, sizeof record, 0), 0) << "the handed-over file is open";
    db->FileClose(*tables[1], access);
    EXPECT_EQ(access.file, nullptr);

    // A table that goes takes its cached file with it.
    db->RemoveRelation(tables[2]);
    EXPECT_EQ(db->openFiles.Count(), 0);
}

TEST_F(BrindleSourceTest, TooManyOpenFilesIsRetriedAfterClosingACachedFile)
{
    // With the server allowing two open files and both held by the cache, loading PRODUCT must
    // open a third; that fails, a cached file is closed and the open is retried, leaving one
    // cached.
    StartServer({{"customer", "customer"}, {"orders", "orders"}, {"product", "product"}},
        {"--max-files", "2"});
    ASSERT_EQ(ConnectWith(""), 0);
    for (const char* name : {"CUSTOMER", "ORDERS"}) {
        Relation* table = db->GetRelation(name, nullptr);
        ASSERT_NE(table, nullptr) << name;
        accessType access;
        ASSERT_TRUE(table->FileOpenExists(&access));
        db->Close(*table, access);
    }
    ASSERT_EQ(db->openFiles.Count(), 2);
    EXPECT_NE(db->GetRelation("PRODUCT", nullptr), nullptr) << Messages(db.get(), nullptr);
    EXPECT_EQ(db->openFiles.Count(), 1);
}

// Writes one new customer through the connection's cache, as a statement would.
void WriteCustomer(DataBase& db, const char* id)
{
    Relation* customer = db.GetRelation("CUSTOMER", nullptr);
    ASSERT_NE(customer, nullptr);
    // With autocommit off this starts a transaction (inTransaction is then true).
    ASSERT_EQ(db.Transact(nullptr), 0) << Messages(&db, nullptr);
    accessType access;
    ASSERT_TRUE(customer->FileOpenExists(&access));
    // 68 bytes, the customer record length the dictionary gives; the id fills the first five.
    std::string record(68, ' ');
    record.replace(0, 5, id);
    record.replace(55, 13, std::string(13, '0'));
    // A return of 1 is success; otherwise the file's error number is printed.
    EXPECT_EQ(rfm_write(access.file, record.data(), 68, 0), 1) << rfm_errno(access.file);
    db.Close(*customer, access);
}

TEST_F(BrindleSourceTest, AutocommitOffThenDisconnectCommits)
{
    StartServer({{"customer", "customer"}});
    const std::int32_t before = CountSeenByOthers("customer");
    ASSERT_GT(before, 0);
    ASSERT_EQ(ConnectWith("ReadOnly=NO\n"), 0);
    ASSERT_EQ(db->SetAutoCommit(false), 0);
    WriteCustomer(*db, "90001");
    EXPECT_TRUE(db->inTransaction);
    EXPECT_EQ(CountSeenByOthers("customer"), before) << "not committed yet";
    // Clear commits the pending write, so the other client now sees one more record.
    EXPECT_EQ(db->Clear(), 0);
    EXPECT_FALSE(db->inTransaction);
    EXPECT_EQ(CountSeenByOthers("customer"), before + 1);
    db.reset();
    // Destroying the connection ends its session; the counting sessions ended themselves.
    EXPECT_EQ(rfm_login_count(), 0) << "the session ended with the connection";
}

TEST_F(BrindleSourceTest, RollbackDiscardsAndAutocommitOnCommits)
{
    StartServer({{"customer", "customer"}});
    const std::int32_t before = CountSeenByOthers("customer");
    ASSERT_EQ(ConnectWith("ReadOnly=NO\n"), 0);
    ASSERT_EQ(db->SetAutoCommit(false), 0);
    WriteCustomer(*db, "90002");
    // Rollback discards the pending write: the other client's count is unchanged.
    EXPECT_EQ(db->Rollback(), 0);
    EXPECT_FALSE(db->inTransaction);
    EXPECT_EQ(CountSeenByOthers("customer"), before);

    WriteCustomer(*db, "90003");
    // Turning autocommit back on commits the write still pending.
    EXPECT_EQ(db->SetAutoCommit(true), 0);
    EXPECT_FALSE(db->inTransaction);
    EXPECT_EQ(CountSeenByOthers("customer"), before + 1);
    // With autocommit on there is nothing to end.
    EXPECT_EQ(db->Commit(), 0);
    EXPECT_EQ(db->Transact(nullptr), 0);
    EXPECT_FALSE(db->inTransaction);
}

TEST_F(BrindleSourceTest, TransactionFailuresReportTheFileServerError)
{
    StartServer({});
    ASSERT_EQ(ConnectWith(""), 0);
    ASSERT_EQ(db->SetAutoCommit(false), 0);
    // Ends the session under the connection, so the next transaction call fails with -1 and the
    // server's error number is queued on the statement.
    ASSERT_EQ(rfm_exit(db->connection), 1); // the session is gone under the connection
    FakeStatement statement(db.get(), nullptr);
    EXPECT_EQ(db->Transact(&statement), -1);
    EXPECT_NE(Messages(nullptr, &statement).find("Transaction error 147"), std::string::npos);
    EXPECT_FALSE(db->inTransaction);
}

TEST_F(BrindleSourceTest, RemoteListingNamesDictionariesOnTheFileServer)
{
    StartServer({});
    // One file name per line; the blank line adds no entry, as the two-name listing below shows.
    ASSERT_TRUE(server->write_file("dicts/efdrmt.dir", "customer.xfd\nrich.vfd\n\n"));
    ASSERT_TRUE(server->write_file("views/efdrmt.dir", "rich.vfd\n"));
    ASSERT_TRUE(
        server->write_file("views/rich.vfd", "CREATE VIEW RICH AS\nSELECT * FROM CUSTOMER\n"));

    ASSERT_EQ(ConnectWith("", ":views"), 0);
    ASSERT_EQ(db->viewFiles.Count(), 1);
    const auto* view = static_cast<PStringKeyObject*>(db->viewFiles.FirstItem()->object);
    EXPECT_STREQ(view->key.gets(), ":views/rich.vfd");
    // Line breaks become spaces and a space follows the last line.
    EXPECT_STREQ(view->Value()->gets(), "CREATE VIEW RICH AS SELECT * FROM CUSTOMER ");

    PStringList names;
    // Returns each listed name prefixed by the directory; the caller owns the strings, deletes
    // each one, then empties the list.
    db->LoadXfdNames(":dicts", names);
    std::vector<std::string> listed;
    for (PListItem* node = names.FirstItem(); node != nullptr; node = node->next) {
        listed.push_back(static_cast<PString*>(node->object)->gets());
        delete node->object;
    }
    names.RemoveAll();
    EXPECT_EQ(listed, (std::vector<std::string> {":dicts/customer.xfd", ":dicts/rich.vfd"}));

    // Text dictionaries are read from local folders only.
    db->Clear();
    // Dictionaries under a ':' directory are refused because they are read only from local
    // folders; ":nowhere" has no dictionary list, and its message names the path without the ':'.
    ASSERT_EQ(db->Connect(":dicts", db->connection), -1);
    EXPECT_NE(Messages(db.get(), nullptr).find(":dicts/customer.xfd not found"), std::string::npos);
    db->Clear();
    ASSERT_EQ(db->Connect(":nowhere", db->connection), -1);
    EXPECT_NE(
        Messages(db.get(), nullptr).find("Cannot read the dictionary list nowhere/efdrmt.dir"),
        std::string::npos);
}

} // namespace
