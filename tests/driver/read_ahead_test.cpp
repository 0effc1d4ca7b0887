// Rows read ahead, through the unixODBC driver manager against the demo data
// source: what the application reads is the same with reading ahead on and
// off, whatever it mixes (SQLGetData in pieces, columns first read late,
// columns bound in the middle, steps back, re-executions, texts longer than a
// reply carries whole), and reading ahead really fetches many rows per
// request (counted through a relay).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/driver_manager_fixture.h"

extern char** environ;

namespace {

class ReadAheadTest : public DriverManagerTest { };

// The customers in key order, as bound columns fetch them: id, name, city.
struct Customer {
    SQLINTEGER id;
    std::string name, city;
    bool operator==(const Customer&) const = default;
};

TEST_P(ReadAheadTest, RowsReadAheadAnswerGetDataBindingsAndScrollingAsTheServerWould)
{
    std::vector<Customer> all;
    {
        ASSERT_EQ(exec("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER"), SQL_SUCCESS);
        SQLINTEGER id = 0;
        char name[32], city[32];
        SQLLEN lengths[3];
        ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_LONG, &id, 0, &lengths[0]), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, name, sizeof name, &lengths[1]), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, city, sizeof city, &lengths[2]), SQL_SUCCESS);
        while (SQLFetch(stmt_) == SQL_SUCCESS)
            all.push_back(Customer {id, name, city});
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_UNBIND), SQL_SUCCESS);
    }
    ASSERT_EQ(all.size(), 20u);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].id, static_cast<SQLINTEGER>(10007 + 7 * i)) << i;
    EXPECT_EQ(all[5].name, "Ryan Trading 006");

    // Row by row with SQLGetData: the name in pieces, the city only from the
    // sixth row on (a column the first row did not read).
    const auto readRow = [&](std::size_t i, bool withCity) {
        SQLINTEGER id = 0;
        ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS) << i;
        EXPECT_EQ(id, all[i].id);
        std::string name;
        char piece[6];
        SQLLEN length = 0;
        SQLRETURN rc;
        while (
            (rc = SQLGetData(stmt_, 2, SQL_C_CHAR, piece, sizeof piece, &length)) != SQL_NO_DATA) {
            ASSERT_TRUE(SQL_SUCCEEDED(rc)) << i << diagnostic(SQL_HANDLE_STMT, stmt_);
            name += piece;
            ASSERT_LT(name.size(), 64u);
        }
        EXPECT_EQ(name, all[i].name) << i;
        if (withCity) {
            char city[32];
            ASSERT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, city, sizeof city, &length), SQL_SUCCESS)
                << i << diagnostic(SQL_HANDLE_STMT, stmt_);
            EXPECT_EQ(city, all[i].city) << i;
        }
    };
    ASSERT_EQ(exec("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER"), SQL_SUCCESS);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << i;
        readRow(i, i >= 5);
    }
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);

    // A column bound in the middle of the result, then a step back.
    ASSERT_EQ(exec("SELECT CUST_ID, CUST_NAME, CUST_CITY FROM CUSTOMER"), SQL_SUCCESS);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << i;
        readRow(i, false);
    }
    char city[32];
    SQLLEN cityLength = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, city, sizeof city, &cityLength), SQL_SUCCESS);
    for (std::size_t i = 4; i < 8; ++i) {
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << i;
        EXPECT_EQ(city, all[i].city) << i;
        readRow(i, false);
    }
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_PRIOR, 0), SQL_SUCCESS)
        << diagnostic(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(city, all[6].city);
    readRow(6, false);
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    readRow(7, false);
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    readRow(0, true);
}

TEST_P(ReadAheadTest, ResultsEndAndRunAgainAfterRowsWereReadAhead)
{
    std::string sql = "SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID > ?";
    ASSERT_EQ(SQLPrepare(stmt_, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    SQLINTEGER from = 0;
    ASSERT_EQ(SQLBindParameter(
                  stmt_, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &from, 0, nullptr),
        SQL_SUCCESS);
    for (SQLINTEGER start : {10000, 10100, 10140, 20000}) {
        from = start;
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << start;
        const std::vector<std::string> ids = firstColumn();
        std::vector<std::string> expected;
        for (SQLINTEGER id = 10007; id <= 10140; id += 7)
            if (id > start)
                expected.push_back(std::to_string(id));
        EXPECT_EQ(ids, expected) << start;
        EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    }
    // A cursor for update (answered a row at a time) reads the same rows.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(exec("SELECT CUST_ID FROM CUSTOMER WHERE CUST_ID > 10100 FOR UPDATE"), SQL_SUCCESS);
    EXPECT_EQ(firstColumn(),
        (std::vector<std::string> {"10105", "10112", "10119", "10126", "10133", "10140"}));
}

// A socket-activation service that counts the requests a client sends: it
// accepts one loopback connection, starts orla-server on a socket pair, and
// passes the bytes both ways, counting the GIOP Request messages going in.
class CountingRelay {
public:
    CountingRelay()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ >= 0 &&
            bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener_, 1) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CountingRelay()
    {
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    std::uint16_t port() const { return port_; }
    std::uint64_t requests() const { return requests_; }
    // Waits until the client and the server have both gone.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    void serve()
    {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        int pair[2];
        if (client < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
        const std::string program = programPath("orla-server");
        char port[] = "4000";
        char* argv[] = {const_cast<char*>(program.c_str()), port, nullptr};
        pid_t pid = -1;
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
        pollfd fds[2] = {{client, POLLIN, 0}, {pair[0], POLLIN, 0}};
        std::vector<unsigned char> message; // the request stream, cut into messages
        char buffer[65536];
        for (bool open = true; open;) {
            if (poll(fds, 2, 60000) <= 0)
                break;
            for (int i = 0; i < 2 && open; ++i) {
                if (fds[i].revents == 0)
                    continue;
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0 || write(fds[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n) {
                    open = false;
                    break;
                }
                if (i == 0)
                    count(message, buffer, static_cast<std::size_t>(n));
            }
        }
        close(client);
        close(pair[0]);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }

    // Adds bytes of the client's stream and counts each whole Request.
    void count(std::vector<unsigned char>& stream, const char* bytes, std::size_t n)
    {
        stream.insert(stream.end(), bytes, bytes + n);
        std::size_t at = 0;
        while (stream.size() - at >= 12) {
            const unsigned char* h = stream.data() + at;
            const bool little = (h[6] & 1) != 0;
            const std::uint32_t size = little
                ? h[8] | h[9] << 8 | h[10] << 16 | static_cast<std::uint32_t>(h[11]) << 24
                : h[11] | h[10] << 8 | h[9] << 16 | static_cast<std::uint32_t>(h[8]) << 24;
            if (stream.size() - at < 12 + static_cast<std::size_t>(size))
                break;
            if (h[7] == 0)
                ++requests_;
            at += 12 + size;
        }
        stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> requests_ {0};
    std::thread thread_;
};

TEST_P(ReadAheadTest, ReadingAheadFetchesManyRowsPerRequest)
{
    CountingRelay relay;
    ASSERT_NE(relay.port(), 0);
    SQLHDBC dbc = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_SUCCESS);
    std::string text = std::string("DSN=demo;UID=") + e2e::kUser + ";PWD=" + e2e::kPassword +
        ";Server=127.0.0.1:" + std::to_string(relay.port()) + GetParam();
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        << diagnostic(SQL_HANDLE_DBC, dbc);
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    std::string sql = "SELECT LIN_ORDER, LIN_PROD FROM ORDERLINE";
    ASSERT_EQ(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS);
    const std::uint64_t before = relay.requests();
    std::size_t rows = 0;
    std::string last;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        char order[16], product[16];
        SQLLEN length = 0;
        ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, order, sizeof order, &length), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, product, sizeof product, &length), SQL_SUCCESS);
        last = std::to_string(std::atol(order)) + "/" + product;
        ++rows;
    }
    const std::uint64_t requests = relay.requests() - before;
    EXPECT_EQ(rows, 100u);
    EXPECT_EQ(last, "200040/P-010");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    relay.finish();
    if (std::string(GetParam()).empty()) {
        // The first row alone with its two reads, then rowsets of 16, 64 and 256.
        EXPECT_LE(requests, 8u);
    } else {
        // Each row a fetch and two reads, and the end.
        EXPECT_EQ(requests, 301u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, ReadAheadTest, ::testing::Values("", ";Rowsets=0"), readAheadName);

// A data source "notes" next to the demo one: a table NOTES of four records,
// each a number and a text of 40,000 characters, longer than a reply carries
// whole.
constexpr std::size_t kNoteLength = 40000;
constexpr int kNotes = 4;

std::string noteText(int note)
{
    std::string text(kNoteLength, ' ');
    for (std::size_t i = 0; i < kNoteLength; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(note)) % 26);
    const std::string end = "|end of note " + std::to_string(note);
    text.replace(kNoteLength - end.size(), end.size(), end);
    return text;
}

class LongValueTest : public DriverManagerTest {
protected:
    static void SetUpTestSuite()
    {
        DriverManagerTest::SetUpTestSuite();
        ASSERT_NE(demo_, nullptr);
        const std::string home = demo_->home();
        const std::string folder = home + "/notes";
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        std::ofstream(folder + "/notes.xfd") << "XFD,02,NOTES,notes,70\n"
                                                "40005,40005,001\n"
                                                "1,0,0,0\n01\nNOTE-ID\n000\n0002,0002\n"
                                                "00000,00005,01,00005,000,000,000,NOTE-ID\n"
                                                "00005,40000,00,40000,000,000,000,NOTE-TEXT\n";
        {
            std::ofstream records(folder + "/notes.dat", std::ios::binary);
            for (int note = 1; note <= kNotes; ++note)
                records << "0000" << note << noteText(note);
        }
        ASSERT_TRUE(demo_->brindle().load(folder + "/notes.xfd", folder + "/notes.dat", "notes"));
        std::ofstream(home + "/.orla.ini", std::ios::app)
            << "\n[notes]\nEfdDirectory=" << folder
            << "\nHost=127.0.0.1\nPort=" << demo_->brindle().port() << "\n";
        std::ofstream(home + "/odbc.ini", std::ios::app)
            << "\n[notes]\nDriver=Orla\nServerPath=" << programPath("orla-server") << "\n";
    }
};

// How a row's text is read with SQLGetData: not at all, in pieces of a small
// buffer, at once into a buffer that holds it, or as wide characters.
enum class TextRead { None, Pieces, Whole, Wide };

// Every row of the notes with its text read as a case says; whatever the
// rows read ahead held, each text comes whole with its real lengths, and no
// fetch warns of a cut the application never saw.
TEST_P(LongValueTest, LongTextsComeWholeWhateverTheRowsReadAheadHeld)
{
    SQLHDBC dbc = connect(env_, "notes");
    ASSERT_NE(dbc, nullptr);
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    const std::vector<std::vector<TextRead>> cases = {
        // The text noted on the first row, read again only on the last one.
        {TextRead::Pieces, TextRead::None, TextRead::None, TextRead::Whole},
        {TextRead::Whole, TextRead::Pieces, TextRead::Wide, TextRead::Pieces},
        {TextRead::Pieces, TextRead::Wide, TextRead::None, TextRead::None},
    };
    std::vector<char> buffer(2 * kNoteLength + 2);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::string sql = "SELECT NOTE_ID, NOTE_TEXT FROM NOTES";
        ASSERT_EQ(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_SUCCESS)
            << diagnostic(SQL_HANDLE_STMT, stmt);
        for (int note = 1; note <= kNotes; ++note) {
            const std::string where = "case " + std::to_string(c) + " note " + std::to_string(note);
            ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << where << diagnostic(SQL_HANDLE_STMT, stmt);
            SQLINTEGER id = 0;
            ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS) << where;
            EXPECT_EQ(id, note) << where;
            const std::string expected = noteText(note);
            SQLLEN length = 0;
            switch (cases[c][static_cast<std::size_t>(note - 1)]) {
            case TextRead::None: break;
            case TextRead::Whole:
                ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, buffer.data(), kNoteLength + 1, &length),
                    SQL_SUCCESS)
                    << where << diagnostic(SQL_HANDLE_STMT, stmt);
                EXPECT_EQ(length, static_cast<SQLLEN>(kNoteLength)) << where;
                EXPECT_TRUE(std::string(buffer.data()) == expected) << where;
                break;
            case TextRead::Pieces: {
                // Pieces of 9,999 characters, each reporting what is left.
                std::string text;
                SQLRETURN rc;
                while ((rc = SQLGetData(stmt, 2, SQL_C_CHAR, buffer.data(), 10000, &length)) !=
                    SQL_NO_DATA) {
                    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << where << diagnostic(SQL_HANDLE_STMT, stmt);
                    EXPECT_EQ(length, static_cast<SQLLEN>(kNoteLength - text.size())) << where;
                    const bool last = text.size() + 9999 >= kNoteLength;
                    EXPECT_EQ(rc, last ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO) << where;
                    if (!last) {
                        EXPECT_EQ(diagnostic(SQL_HANDLE_STMT, stmt).substr(0, 5), "01004");
                    }
                    text += buffer.data();
                    ASSERT_LE(text.size(), kNoteLength) << where;
                }
                EXPECT_TRUE(text == expected) << where << ": " << text.size() << " bytes";
                break;
            }
            case TextRead::Wide: {
                ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_WCHAR, buffer.data(),
                              static_cast<SQLLEN>(buffer.size()), &length),
                    SQL_SUCCESS)
                    << where << diagnostic(SQL_HANDLE_STMT, stmt);
                EXPECT_EQ(length, static_cast<SQLLEN>(2 * kNoteLength)) << where;
                const auto* wide = reinterpret_cast<const SQLWCHAR*>(buffer.data());
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wide,
                    [](char a, SQLWCHAR b) { return static_cast<SQLWCHAR>(a) == b; }))
                    << where;
                EXPECT_EQ(wide[kNoteLength], 0) << where;
                break;
            }
            }
        }
        EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA) << "case " << c;
        ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

INSTANTIATE_TEST_SUITE_P(
    ReadAhead, LongValueTest, ::testing::Values("", ";Rowsets=0"), readAheadName);

} // namespace
