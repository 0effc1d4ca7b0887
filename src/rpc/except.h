// Exception: the failure record every runtime function leaves its error in.
// Call order: Exception_new, pass it down, test isSet, Exception_delete.
#pragma once

struct Exception {
    int code;      // 1 table missing, 2 unknown operation, 3 no operation name, 4 bad header,
                   // 5 connection failure, 6 peer exception, 7 time-out, 8 MessageError
    char* message; // owned
    char* file;    // owned: source unit that raised it
    int line;
    int isSet;
};

// A zeroed record, or null.
Exception* Exception_new();
// Frees message, file and record; null is ignored.
void Exception_delete(Exception* exception);
// Replaces any earlier content; a null message is stored as "(void descr. string)".
void Exception_setFull(
    Exception* exception, int code, const char* message, const char* file, int line);
// As Exception_setFull with a printf-style message.
void Exception_setf(Exception* exception, int code, const char* file, int line, const char* format,
    ...) __attribute__((format(printf, 5, 6)));
// Clears the record back to its fresh state.
void Exception_clear(Exception* exception);
// The exception's text: "NULL Exception\n" or "Exception #c, msg, file=f, line=l\n".
// Returns a new string (std::free) or null.
char* Exception_text(const Exception* exception);
// Writes the text to standard error.
void Exception_print(const Exception* exception);
// Writes the text to the runtime log, when one is open.
void Exception_log(const Exception* exception);

#define EXCEPTION_SET(exception, code, ...)                                                        \
    Exception_setf((exception), (code), __FILE_NAME__, __LINE__, __VA_ARGS__)
