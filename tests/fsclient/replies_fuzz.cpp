// Fuzz entry: arbitrary bytes stand for everything the file server answers.
// A login and a run of rfm_* calls (version, a text file, an indexed file's
// reads, information, start and batched read) read their replies from those bytes through an
// in-memory connection; nothing may crash, leak or write past a buffer.
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_file.h"
#include "fsclient/rfm_login.h"
#include "fsclient/rfm_text_file.h"
#include "rpc/connection.h"
#include "rpc/corba.h"
#include "rpc/iiopobj.h"
#include "rpc/invoke.h"
#include "rpc/rfm_params.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CORBA_init();
    // The pipe serves the fuzz bytes as every reply the client reads, so no socket is involved.
    MemoryPipe pipe {data, size, 0, nullptr, 0, 0};
    tRfmConn* conn = rfm_conn_new();
    IiopObj* target = IiopObj_new(10997, "key", 4);
    Invoke* invoke = Invoke_new();
    Connection* memory = Connection_newMemory(target, &pipe);
    // If any object could not be made, everything is released and the input is skipped.
    if (conn == nullptr || target == nullptr || invoke == nullptr || memory == nullptr) {
        Connection_delete(memory);
        Invoke_delete(invoke);
        IiopObj_delete(target);
        rfm_conn_delete(conn);
        MemoryPipe_free(&pipe);
        return 0;
    }
    // Binds the invocation to the in-memory connection with rfm_methods, so replies are decoded by
    // the client's own parameter lists.
    Invoke_initConnection(invoke, target, rfm_methods, memory);
    // The calls below run only when the bytes yield an accepted login.
    if (rfm_login_with(conn, target, invoke, "user", "password") == 1) {
        char version[16];
        rfm_version(conn, version, sizeof version);
        char* text = nullptr;
        // __builtin_trap turns a broken bound into a crash that the fuzzer reports; here the text
        // must not exceed RFM_TEXT_MAX.
        if (rfm_get_text_file(conn, "/list", &text) == 0 && std::strlen(text) > RFM_TEXT_MAX)
            __builtin_trap();
        rfm_free_text_file(&text);
        if (tRfmFile* file = rfm_open(conn, "/file", 3, 7, "0,0,0")) {
            char record[32];
            std::int32_t n = rfm_next(file, record, sizeof record, 1);
            // The returned length must fit the 32-byte record buffer.
            if (n > static_cast<std::int32_t>(sizeof record))
                __builtin_trap();
            rfm_previous(file, record, sizeof record, 0);
            rfm_read(file, record, sizeof record, 0, 0);
            char info[11] = {};
            rfm_info(file, -4, info, sizeof info);
            // info must stay NUL-terminated within its 11 bytes.
            if (std::strlen(info) >= sizeof info)
                __builtin_trap();
            rfm_start(file, record, sizeof record, 0, 0, 7);
            unsigned char batch[64];
            std::int32_t length = 0, offset = 0, got = 0, walked = 0;
            const std::int32_t records =
                rfm_fetch(file, -1, 0, 4, sizeof batch, 16, batch, sizeof batch, &length);
            const unsigned char* bytes = nullptr;
            while (rfm_fetch_record(batch, length, &offset, &bytes, &got) == 1) {
                // Each walked record must lie inside the first length bytes and be no longer than
                // 16.
                if (got > 16 || bytes < batch || bytes + got > batch + length)
                    __builtin_trap();
                ++walked;
            }
            // The walk must find exactly the count rfm_fetch returned, and never more than the 4
            // asked for.
            if (walked != records || records > 4)
                __builtin_trap();
            rfm_close(file);
        }
        // dropConn runs only when the exit call fails.
        if (rfm_exit(conn) == 0)
            dropConn(conn);
    }
    rfm_conn_delete(conn);
    MemoryPipe_free(&pipe);
    return 0;
}
