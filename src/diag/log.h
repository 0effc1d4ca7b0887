// Log: the SQL trace, a per-process append-only text file
// "/tmp/calvoraORLA<pid>.log" with one line per traced ODBC call, and the
// process-wide instance Trace.
//
// Call order: Open (switches tracing on and opens the file), any number of
// Write/WriteNoFmt, Close; Open again appends to the same file. Writes while
// the file is closed do nothing. Callers test IsOn() before formatting a line.
//
// The file lives in a shared directory, so Open never follows a symbolic link
// there, creates the file only for this user (mode 0600), and refuses a file
// that is not a regular file owned by this user with a single link; the
// trace then stays closed.
#pragma once

#include <cstdint>
#include <string>

class Log {
public:
    Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    ~Log();

    // The trace file name of this process.
    static std::string FileName();

    // With `log` non-zero: switches tracing on and opens the trace file unless
    // it is open already. With 0: nothing. A file that cannot be opened safely
    // leaves the log closed; the outcome goes to the system log as
    // "<descriptor>,<errno>" at debug priority.
    void Open(std::int32_t log = 1);
    // Like Open, on a given path (the same checks apply).
    void OpenPath(const char* path);
    // printf-style; writes the whole formatted text when the file is open.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the text as it is (statement texts may hold '%').
    void WriteNoFmt(const char* text);
    // Closes the file; the switch stays as it is.
    void Close();

    bool IsOn() const { return on != 0; }
    void SetOn(bool value) { on = value ? 1 : 0; }
    bool IsOpen() const { return fd >= 0; }

private:
    void writeAll(const char* text, std::size_t n);

    int fd = -1;
    int on = 0;
};

// The trace of the process: closed and off at start.
extern Log Trace;
