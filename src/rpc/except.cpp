// Exception records and their text.
#include "rpc/except.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "rpc/runtime_log.h"

namespace {

// Makes a heap copy including the terminating NUL, to be released with std::free; a null input or
// a failed allocation gives null.
char* copyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy != nullptr)
        std::memcpy(copy, text, length);
    return copy;
}

std::string textOf(const Exception* e)
{
    // A record that was never set, or was cleared, prints the same as a null pointer.
    if (e == nullptr || !e->isSet)
        return "NULL Exception\n";
    std::string text = "Exception #" + std::to_string(e->code);
    if (e->message != nullptr)
        text += std::string(", ") + e->message;
    if (e->file != nullptr)
        text += std::string(", file=") + e->file;
    text += ", line=" + std::to_string(e->line) + "\n";
    return text;
}

} // namespace

Exception* Exception_new()
{
    return static_cast<Exception*>(std::calloc(1, sizeof(Exception)));
}

void Exception_delete(Exception* exception)
{
    if (exception == nullptr)
        return;
    std::free(exception->message);
    std::free(exception->file);
    std::free(exception);
}

void Exception_setFull(Exception* e, int code, const char* message, const char* file, int line)
{
    if (e == nullptr)
        return;
    // Earlier strings are released first so that setting one record repeatedly does not leak.
    std::free(e->message);
    std::free(e->file);
    e->code = code;
    e->message = copyText(message != nullptr ? message : "(void descr. string)");
    e->file = copyText(file);
    e->line = line;
    e->isSet = 1;
}

void Exception_setf(Exception* e, int code, const char* file, int line, const char* format, ...)
{
    // vsnprintf cuts a longer message to 511 characters plus the NUL.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Exception_setFull(e, code, text, file, line);
}

void Exception_clear(Exception* e)
{
    if (e == nullptr)
        return;
    // Zeroing after the frees resets isSet and leaves no dangling pointers in the record.
    std::free(e->message);
    std::free(e->file);
    *e = Exception {};
}

char* Exception_text(const Exception* e)
{
    // The std::string dies at the end of this statement, so the caller gets its own malloc copy.
    return copyText(textOf(e).c_str());
}

void Exception_print(const Exception* e)
{
    std::fputs(textOf(e).c_str(), stderr);
}

void Exception_log(const Exception* e)
{
    // A negative descriptor means no log is open; the text goes out in one write whose result is
    // ignored.
    if (logFile < 0)
        return;
    const std::string text = textOf(e);
    const ssize_t written = write(logFile, text.data(), text.size());
    (void)written;
}
