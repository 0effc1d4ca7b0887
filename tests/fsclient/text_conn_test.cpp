// The connection record's accessors and status fields, and the growth of the
// text that text files are assembled in.
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_text_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The two accessor families answer a null record with different error numbers: connection
// accessors give 147 and file accessors give 101. Both give an empty message rather than null.
// Deleting a null connection returns 0, while deleting a live one returns 1.
TEST(RfmConn, AbsentRecordsReportTheirOwnStatuses)
{
    EXPECT_EQ(rfm_conn_errno(nullptr), 147);
    EXPECT_EQ(rfm_conn_errio(nullptr), 147);
    EXPECT_STREQ(rfm_conn_errmsg(nullptr), "");
    EXPECT_EQ(rfm_errno(nullptr), 101);
    EXPECT_EQ(rfm_errio(nullptr), 101);
    EXPECT_STREQ(rfm_errmsg(nullptr), "");
    EXPECT_EQ(rfm_conn(nullptr), nullptr);
    EXPECT_EQ(rfm_conn_delete(nullptr), 0);
}

TEST(RfmConn, NewRecordIsZeroAndMessagesAreCut)
{
    tRfmConn* conn = rfm_conn_new();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->target, nullptr);
    EXPECT_EQ(conn->invoke, nullptr);
    EXPECT_EQ(rfm_conn_errno(conn), 0);
    EXPECT_STREQ(rfm_conn_errmsg(conn), "");

    std::string long_text(400, 'x');
    // A 400-character message is stored cut to 255 characters, so the record holds at most 255
    // characters of message text.
    rfm_set_status(conn, 147, 5, long_text.c_str());
    EXPECT_EQ(rfm_conn_errno(conn), 147);
    EXPECT_EQ(rfm_conn_errio(conn), 5);
    EXPECT_EQ(std::strlen(rfm_conn_errmsg(conn)), 255u);

    // A null message reads back as an empty text, not as the previous 255-character one.
    rfm_set_status(conn, 0, 0, nullptr);
    EXPECT_STREQ(rfm_conn_errmsg(conn), "");
    EXPECT_EQ(rfm_conn_delete(conn), 1);
}

TEST(RfmConn, FileCallsWithoutAnOpenFileSendNothing)
{
    tRfmConn* conn = rfm_conn_new();
    ASSERT_NE(conn, nullptr);
    // Handle 0 on a connection that has no session: the check comes before any call.
    tRfmFile file {conn, 0};
    char buffer[8];
    // With handle 0, rfm_next returns 0 and records status 101 and the text "File not open" on the
    // file's connection, which rfm_errno and rfm_errmsg read through the file.
    EXPECT_EQ(rfm_next(&file, buffer, sizeof buffer, 0), 0);
    EXPECT_EQ(rfm_errno(&file), 101);
    EXPECT_STREQ(rfm_errmsg(&file), "File not open");
    // The status is cleared first, so the 101 checked next must come from rfm_unlock and not be
    // left over from rfm_next.
    rfm_set_status(conn, 0, 0, nullptr);
    EXPECT_EQ(rfm_unlock(&file), 0);
    EXPECT_EQ(rfm_conn_errno(conn), 101);
    // Null file or connection pointers make each of these calls return 0.
    EXPECT_EQ(rfm_start(nullptr, buffer, 8, 0, 0, 7), 0);
    EXPECT_EQ(rfm_close(nullptr), 0);
    EXPECT_EQ(rfm_begin(nullptr), 0);

    // A record that never logged in: calls fail as communication failures.
    EXPECT_EQ(rfm_begin(conn), 0);
    EXPECT_EQ(rfm_conn_errno(conn), 147);
    EXPECT_EQ(rfm_open(conn, "/f", 1, 0, "0,0,0"), nullptr);
    EXPECT_EQ(rfm_conn_errno(conn), 147);
    rfm_conn_delete(conn);
}

TEST(RfmText, LinesAreJoinedWithLineFeedsAndTheBufferGrowsBySteps)
{
    tRfmText text {};
    ASSERT_EQ(rfm_text_append_line(&text, "a", 1), 1);
    ASSERT_EQ(rfm_text_append_line(&text, "", 0), 1);
    ASSERT_EQ(rfm_text_append_line(&text, "b", 1), 1);
    EXPECT_STREQ(text.data, "a\n\nb\n");
    EXPECT_EQ(text.length, 5u);
    // A 5-byte text already has a capacity of 8192, so the first allocation is a whole step and
    // not the text's own size.
    EXPECT_EQ(text.capacity, 8192u);

    // 9000 bytes of lines: the text outgrows the first step and keeps everything.
    std::string line(199, 'z');
    std::string expected = "a\n\nb\n";
    // 5 + 45 × 200 = 9005 bytes, plus a terminator, exceeds 8192, so capacity moves up to 16384.
    for (int i = 0; i < 45; ++i) {
        ASSERT_EQ(rfm_text_append_line(&text, line.data(), line.size()), 1);
        expected += line + "\n";
    }
    EXPECT_EQ(text.capacity, 16384u);
    EXPECT_EQ(std::string(text.data), expected);
    EXPECT_EQ(text.length, expected.size());
    // The caller releases the buffer with free once it has finished with the text.
    std::free(text.data);
}

TEST(RfmText, FreeSetsTheTextAbsent)
{
    char* text = static_cast<char*>(std::malloc(4));
    // Freeing sets the caller's pointer to null, so the second call and a null pointer-to-pointer
    // both return without effect.
    rfm_free_text_file(&text);
    EXPECT_EQ(text, nullptr);
    rfm_free_text_file(&text);
    rfm_free_text_file(nullptr);
}

} // namespace
