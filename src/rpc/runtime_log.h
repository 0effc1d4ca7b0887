// The runtime log: one process-wide descriptor that the RPC runtime and the
// file-server client write to when a log file was named. Lines read
// "unit:line,text". Nothing is formatted while no log is open.
#pragma once

extern int logFile; // -1 while no log is open

// Closes an open log, then opens (creating, truncating) path for writing.
// Returns 1 on success, 0 when the file cannot be opened (the log stays closed).
int rpcSetLogFile(const char* path);
// Closes the log, if open.
void rpcCloseLog();
// Writes the prefix "unit:line," with no line end.
void rpcLogLoc(const char* unit, int line);
// Formats like printf and writes the result plus one newline.
void rpcLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define RPC_LOG(...)                                                                               \
    do {                                                                                           \
        if (logFile >= 0) {                                                                        \
            rpcLogLoc(__FILE_NAME__, __LINE__);                                                    \
            rpcLog(__VA_ARGS__);                                                                   \
        }                                                                                          \
    } while (0)
