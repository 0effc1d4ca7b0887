// The file-server connection record `tRfmConn` with the status of its last call,
// the per-file record `tRfmFile`, the status numbers, and their accessors.
//
// A tRfmConn is made by rfm_conn_new, logged in with rfm_login, used by the
// rfm_* operations, logged out with rfm_exit and freed with rfm_conn_delete.
// A tRfmFile lives from rfm_open to rfm_close (which frees it). The status
// fields always describe the most recent call on the connection, also when it
// was made through a file record.
#pragma once

#include <cstdint>

struct IiopObj;
struct Invoke;

// Status numbers the client produces itself or that callers act on; any
// other number comes from the file server and is passed through.
enum {
    RFM_OK = 0,
    RFM_NOT_OPEN = 101,       // a file call without an open file
    RFM_TOO_MANY_FILES = 104, // the server has too many files open
    RFM_END_OF_FILE = 110,    // no further record
    RFM_NO_RECORD = 111,      // no such record
    RFM_FILE_NOT_FOUND = 130, // the named file does not exist
    RFM_COMM_FAILURE = 147, // communication or protocol failure; secondary = runtime exception code
    RFM_TOO_MANY_CONNS = 148, // the login table is full
};

enum { RFM_MESSAGE_SIZE = 256 };

struct tRfmConn {
    IiopObj* target; // the file server's object reference (owned while logged in)
    Invoke* invoke;  // invocation object with its open TCP connection (owned)
    int errorNumber; // status of the last call; 0 = success
    int errorIo;     // secondary status of the last call
    char errorMessage[RFM_MESSAGE_SIZE]; // text of the last failure; empty when none
    // Whether the server serves "X_fetch": RFM_BATCH_UNKNOWN until rfm_batch_available
    // has asked (reset by each login).
    int batch;
    // Counts the calls that may change records (write, rewrite, delete,
    // rollback), so that records read ahead can tell they may be stale.
    std::uint32_t writes;
};

enum { RFM_BATCH_UNKNOWN = 0, RFM_BATCH_YES = 1, RFM_BATCH_NO = 2 };

// One open file on the file server. Records are fetched one call at a time;
// a later read-ahead keeps its buffered records here, behind rfm_next and
// rfm_previous, so callers do not change.
struct tRfmFile {
    tRfmConn* conn; // the connection the file was opened on (not owned)
    int handle;     // the server's file handle, > 0 while open
};

// Zero-filled connection, or null when memory is exhausted.
tRfmConn* rfm_conn_new();
// Frees the record. A session still open is dropped without "E_exit" (call
// rfm_exit first for an orderly logout) and its login-table slot freed. 1, or 0 for null.
int rfm_conn_delete(tRfmConn* connection);

// Status, secondary status and message of the last call; 147, 147 and "" for
// an absent connection.
int rfm_conn_errno(const tRfmConn* connection);
int rfm_conn_errio(const tRfmConn* connection);
const char* rfm_conn_errmsg(const tRfmConn* connection);

// The same through a file record; 101, 101 and "" for an absent file.
int rfm_errno(const tRfmFile* file);
int rfm_errio(const tRfmFile* file);
const char* rfm_errmsg(const tRfmFile* file);
tRfmConn* rfm_conn(const tRfmFile* file);

// Records a status; the message is cut to 255 characters (absent = empty).
void rfm_set_status(tRfmConn* connection, int number, int io, const char* message);
