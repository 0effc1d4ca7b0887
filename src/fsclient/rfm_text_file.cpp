// Fetching whole text files: open with the text-file description, read next
// line after line until the end of the file, join the lines with line feeds.
#include "fsclient/rfm_text_file.h"

#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"

#include <cstdlib>
#include <cstring>

// Grows by whole RFM_TEXT_STEP steps from the current capacity. With length 8190 and n 10, needed
// is 8202, so an 8192-byte buffer becomes 16384; a fresh zero-initialised text goes from 0 to
// 8192.
int rfm_text_append_line(tRfmText* text, const char* line, std::size_t n)
{
    std::size_t needed = text->length + n + 2; // the line, its line feed, the NUL
    if (needed > text->capacity) {
        std::size_t capacity = text->capacity + RFM_TEXT_STEP;
        while (capacity < needed)
            capacity += RFM_TEXT_STEP;
        // A new zero-filled block keeps the bytes past the NUL at zero. When calloc fails, the old
        // data, length and capacity stay as they were.
        char* grown = static_cast<char*>(std::calloc(capacity, 1));
        if (grown == nullptr)
            return 0;
        if (text->data != nullptr)
            std::memcpy(grown, text->data, text->length);
        std::free(text->data);
        text->data = grown;
        text->capacity = capacity;
    }
    // The copy is skipped for an empty line, which still gets its line feed.
    if (n > 0)
        std::memcpy(text->data + text->length, line, n);
    text->length += n;
    text->data[text->length++] = '\n';
    text->data[text->length] = '\0';
    return 1;
}

int rfm_get_text_file(tRfmConn* connection, const char* name, char** text)
{
    *text = nullptr;
    // A null file means the open failed; its status is already in the connection.
    tRfmFile* file = rfm_open(connection, name, 1, 0, "255,0,0,4");
    if (file == nullptr)
        return rfm_conn_errno(connection);

    tRfmText assembled {};
    // An empty file still yields an (empty) text.
    assembled.data = static_cast<char*>(std::calloc(RFM_TEXT_STEP, 1));
    assembled.capacity = assembled.data == nullptr ? 0 : RFM_TEXT_STEP;
    int stop = assembled.data == nullptr ? RFM_COMM_FAILURE : RFM_OK;
    if (assembled.data == nullptr)
        rfm_set_status(connection, RFM_COMM_FAILURE, 0, "out of memory");

    char line[RFM_LINE_MAX + 1];
    while (stop == RFM_OK) {
        int length = rfm_next(file, line, RFM_LINE_MAX, 0);
        int status = rfm_conn_errno(connection);
        if (length < 0 && status == RFM_OK) {
            // A negative length is never a success, whatever the status says.
            rfm_set_status(connection, RFM_COMM_FAILURE, 0, "negative record length");
            status = RFM_COMM_FAILURE;
        }
        // A zero length with status 0 is an empty line and is kept. A zero length with another
        // status (110 at the end of the file) ends the loop.
        if (length < 0 || (length == 0 && status != RFM_OK)) {
            stop = status;
            break;
        }
        if (length > RFM_LINE_MAX)
            length = RFM_LINE_MAX;
        // The limit counts the line feed and the NUL too, and it is checked before anything grows.
        if (assembled.length + static_cast<std::size_t>(length) + 2 > RFM_TEXT_MAX) {
            rfm_set_status(connection, RFM_COMM_FAILURE, 0, "text file too large");
            stop = RFM_COMM_FAILURE;
        } else if (!rfm_text_append_line(&assembled, line, static_cast<std::size_t>(length))) {
            rfm_set_status(connection, RFM_COMM_FAILURE, 0, "out of memory");
            stop = RFM_COMM_FAILURE;
        }
    }
    rfm_close(file);

    // After reaching the end of the file, the result is the status rfm_close left, so a failed
    // close still fails the fetch; any earlier stop keeps its own status.
    int result = stop == RFM_END_OF_FILE ? rfm_conn_errno(connection) : stop;
    if (result != RFM_OK) {
        // On failure the partial text is freed and *text stays null.
        std::free(assembled.data);
        return result;
    }
    *text = assembled.data;
    return RFM_OK;
}

void rfm_free_text_file(char** text)
{
    if (text == nullptr)
        return;
    std::free(*text);
    *text = nullptr;
}
