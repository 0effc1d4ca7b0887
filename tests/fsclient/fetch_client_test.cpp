// rfm_fetch and rfm_batch_available against a scripted server: what they send,
// how an answer is checked before anyone walks it, and the announcement.
#include "fsclient/fake_server.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_login.h"
#include "rpc/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets unique_ptr own the connection, so rfm_conn_delete runs whether a test passes or fails.
struct ConnDeleter {
    void operator()(tRfmConn* c) const { rfm_conn_delete(c); }
};
using Conn = std::unique_ptr<tRfmConn, ConnDeleter>;

std::string framed(const std::vector<std::string>& records)
{
    // Each record is a 4-byte big-endian length followed by its bytes. For example, framed({"abc",
    // ""}) is 00 00 00 03 a b c then 00 00 00 00, 11 bytes in all.
    std::string out;
    for (const auto& r : records) {
        const std::size_t n = r.size();
        out += char(n >> 24), out += char(n >> 16), out += char(n >> 8), out += char(n);
        out += r;
    }
    return out;
}

class RfmFetchFake : public testing::Test {
protected:
    // Every X_fetch is answered with `result` and `payload`; the version text is `version`.
    void start(std::int32_t result, std::string payload, std::string version = "x")
    {
        // The shared_ptr is copied into the handler, so the server thread writes into the same
        // vector the test reads after the call.
        auto args = args_;
        server_ = std::make_unique<fake::Server>([=](const fake::Call& call) {
            if (call.operation == "D_init" || call.operation == "W_login")
                return fake::acceptLogin(call);
            // The open answers result 3, which comes back as the first X_fetch argument recorded
            // below.
            if (call.operation == "B_open")
                return fake::outcome(3);
            if (call.operation == "V_version")
                return fake::values(
                    [version](Message* m) { Message_putString(m, version.c_str()); });
            if (call.operation == "X_fetch") {
                *args = {call.longArg(3), call.longArg(4), call.shortArg(5), call.longArg(6),
                    call.longArg(7), call.longArg(8)};
                return fake::values([=](Message* m) {
                    fake::putOutcome(m, result, 0, 0);
                    fake::putOctets(m, payload);
                });
            }
            return fake::outcome(1);
        });
        conn_.reset(rfm_conn_new());
        ASSERT_EQ(rfm_login(conn_.get(), "127.0.0.1", server_->port(), "u", "p"), 1);
        file_ = rfm_open(conn_.get(), "/d/f", 1, 0, "0,0,0");
        ASSERT_NE(file_, nullptr);
    }
    // The file is closed before its connection, and the server is destroyed last, so calls made
    // while closing still reach it.
    void TearDown() override
    {
        if (file_ != nullptr)
            rfm_close(file_);
        conn_.reset();
        server_.reset();
    }
    std::unique_ptr<fake::Server> server_;
    Conn conn_;
    tRfmFile* file_ = nullptr;
    // handle, used, direction, count, budget, size of the last X_fetch
    std::shared_ptr<std::vector<std::int32_t>> args_ =
        std::make_shared<std::vector<std::int32_t>>();
};

TEST_F(RfmFetchFake, SendsItsArgumentsAndWalksAWellFormedAnswer)
{
    // The payload frames "abc" and an empty record in 11 bytes, and result 2 matches that record
    // count.
    start(2, framed({"abc", ""}));
    char buffer[64];
    std::int32_t length = -1;
    // The call passes used 3, direction 1, count 5, budget 40 and size 10; the return value is the
    // record count.
    EXPECT_EQ(rfm_fetch(file_, 3, 1, 5, 40, 10, buffer, sizeof buffer, &length), 2);
    EXPECT_EQ(rfm_errno(file_), 0);
    EXPECT_EQ(length, 11);
    std::int32_t offset = 0, n = -1;
    const unsigned char* rec = nullptr;
    ASSERT_EQ(rfm_fetch_record(buffer, length, &offset, &rec, &n), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec), std::size_t(n)), "abc");
    ASSERT_EQ(rfm_fetch_record(buffer, length, &offset, &rec, &n), 1);
    EXPECT_EQ(n, 0);
    // After both records the offset equals length, so a third walk reports the end with 0.
    EXPECT_EQ(rfm_fetch_record(buffer, length, &offset, &rec, &n), 0);
    EXPECT_EQ(*args_, (std::vector<std::int32_t> {3, 3, 1, 5, 40, 10}));
}

struct Malformed {
    const char* what;
    std::int32_t result;
    std::string payload;
};

class RfmFetchMalformed : public RfmFetchFake, public testing::WithParamInterface<Malformed> { };

TEST_P(RfmFetchMalformed, IsAFailureNeverRecords)
{
    start(GetParam().result, GetParam().payload);
    char buffer[64];
    std::memset(buffer, 0, sizeof buffer);
    std::int32_t length = -1;
    // Asks for at most 4 records with a budget of 40 and a record size of 10, limits that several
    // cases exceed.
    EXPECT_EQ(rfm_fetch(file_, -1, 0, 4, 40, 10, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(rfm_errno(file_), RFM_COMM_FAILURE);
    EXPECT_EQ(length, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, RfmFetchMalformed,
    testing::Values(Malformed {"fewer records than the result", 2, framed({"abc"})},
        Malformed {"more records than the result", 1, framed({"a", "b"})},
        Malformed {"a length past the end", 1, framed({"abc"}).substr(0, 6)},
        Malformed {"trailing bytes", 1, framed({"abc"}) + "z"},
        Malformed {"a record larger than the size", 1, framed({std::string(11, 'r')})},
        Malformed {"more records than asked for", 5, framed({"a", "b", "c", "d", "e"})},
        Malformed {"a negative result", -1, ""},
        Malformed {
            "an answer larger than the buffer", 20, framed(std::vector<std::string>(20, "rrrr"))}),
    [](const testing::TestParamInfo<Malformed>& info) {
        // Test names may hold only letters, digits and underscores, so every other character of
        // the description becomes '_'.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(RfmFetchRecord, RefusesBadOffsetsAndShortHeaders)
{
    const std::string a = framed({"xy"});
    std::int32_t offset = -1, n = 0;
    // A negative offset is refused.
    EXPECT_EQ(rfm_fetch_record(a.data(), std::int32_t(a.size()), &offset, nullptr, &n), 0);
    offset = 0;
    // Three bytes are too short for the 4-byte length header.
    EXPECT_EQ(rfm_fetch_record(a.data(), 3, &offset, nullptr, &n), 0);
    EXPECT_EQ(rfm_fetch_record(nullptr, 6, &offset, nullptr, &n), 0);
    // Refused walks leave the offset where it was.
    EXPECT_EQ(offset, 0);
}

struct Announcement {
    const char* version;
    int available;
};

class RfmBatchAvailable : public RfmFetchFake, public testing::WithParamInterface<Announcement> { };

TEST_P(RfmBatchAvailable, ReadsTheVersionTextOncePerLogin)
{
    start(0, "", GetParam().version);
    // It is called twice, yet seen() must show a single V_version, so the first answer is kept on
    // the connection.
    EXPECT_EQ(rfm_batch_available(conn_.get()), GetParam().available);
    EXPECT_EQ(rfm_batch_available(conn_.get()), GetParam().available);
    int asked = 0;
    for (const auto& s : server_->seen())
        asked += s.operation == "V_version";
    EXPECT_EQ(asked, 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, RfmBatchAvailable,
    testing::Values(Announcement {"Brindle File Server 1.0 +X_fetch", 1},
        Announcement {"Brindle File Server 1.0 +X_fetch +more", 1},
        Announcement {"Brindle File Server 1.0", 0}, Announcement {"other +X_fetchy", 0},
        Announcement {"", 0}));

TEST_F(RfmFetchFake, CallsThatChangeRecordsAreCounted)
{
    start(0, "");
    const std::uint32_t before = conn_->writes;
    char record[8] = "0001AA";
    rfm_write(file_, record, 6, 0);
    rfm_rewrite(file_, record, 6, 0);
    rfm_delete(file_, record, 6);
    rfm_rollback(conn_.get());
    // Write, rewrite, delete and rollback add one each, 4 in all; the fake answers each with
    // outcome 1.
    EXPECT_EQ(conn_->writes - before, 4u);
    char buffer[8];
    rfm_next(file_, buffer, 8, 0);
    rfm_commit(conn_.get(), 0);
    EXPECT_EQ(conn_->writes - before, 4u) << "reads and commits change nothing";
}

} // namespace
