// Whole text files fetched from the file server line by line (the dictionary
// list and XML dictionaries), and the growable text they are assembled in.
#pragma once

#include <cstddef>

struct tRfmConn;

enum { RFM_TEXT_STEP = 8192, RFM_LINE_MAX = 255 };
// Largest text accepted from the server; a longer one fails with status 147.
inline constexpr std::size_t RFM_TEXT_MAX = 64u << 20;

// A NUL-terminated text that grows in steps of RFM_TEXT_STEP bytes.
// Zero-initialise, append lines, then take `data` (std::free) or free it.
struct tRfmText {
    char* data;           // owned, zero-filled beyond length; null until the first append
    std::size_t length;   // characters before the NUL
    std::size_t capacity; // bytes allocated
};

// Appends `n` bytes of `line` and a line feed, growing the buffer (zero-filled,
// RFM_TEXT_STEP bytes at a time) when the text, the line, its line feed and the
// NUL would not fit. 1 on success, 0 when memory is exhausted (text unchanged).
int rfm_text_append_line(tRfmText* text, const char* line, std::size_t n);

// Fetches the file `name` (opened with mode 1, lock 0, description "255,0,0,4")
// as one text with a line feed after every line, an empty line kept as such.
// Returns 0 with *text a new NUL-terminated string owned by the caller (free it
// with rfm_free_text_file); otherwise a status number (also in the connection;
// 147 for an absent connection) with *text absent.
int rfm_get_text_file(tRfmConn* connection, const char* name, char** text);
// Frees a text from rfm_get_text_file and sets it absent; null is ignored.
void rfm_free_text_file(char** text);
