// Fuzz entry point: arbitrary bytes as the file server's answers to a series of
// calls made through Invoke, each decoded into fixed-size caller storage.
#include <cstddef>
#include <cstdint>

#include "rpc/connection.h"
#include "rpc/except.h"
#include "rpc/invoke.h"
#include "rpc/rfm_params.h"
#include "rpc/type_codes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CORBA_init();
    // The input bytes are what the in-memory connection reads back as the server's answers,
    // consumed in order across all three calls.
    MemoryPipe pipe {data, size, 0, nullptr, 0, 0};
    Invoke* invoke = Invoke_new();
    Exception* exception = Exception_new();
    Invoke_initConnection(invoke, nullptr, rfm_methods, Connection_newMemory(nullptr, &pipe));

    // The same thirty-two bytes are sent as the inout octets and are the room for the answer;
    // bytes past '1', '9' stay zero.
    unsigned char challenge[32] = {'1', '9'};
    Principal init {challenge, sizeof challenge};
    void* initValues[] = {&init};
    Invoke_invoke(invoke, exception, "D_init", initValues);

    // length starts at 64, the size of record.
    std::int32_t code = 0, errnum = 0, handle = 1, length = 64;
    std::int16_t status = 0, lock = 0;
    unsigned char record[64] = {};
    Principal buffer {record, sizeof record};
    void* readValues[] = {&code, &status, &errnum, &handle, &buffer, &length, &lock};
    // Failures are not checked: a failed call leaves its code in exception and the next call still
    // runs on what is left of the input.
    Invoke_invoke(invoke, exception, "K_read", readValues);

    char text[40] = {};
    StringBuf version {text, sizeof text};
    void* versionValues[] = {&version};
    Invoke_invoke(invoke, exception, "V_version", versionValues);

    Invoke_delete(invoke);
    Exception_delete(exception);
    MemoryPipe_free(&pipe);
    return 0;
}
