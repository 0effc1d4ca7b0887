// Fuzz entry point: arbitrary bytes as a run of lifecycle requests with
// arbitrary handle numbers, straight through the service methods. Whatever
// the order (freed, reused, wrong-kind or unknown numbers), no request may
// reach a deleted object, leak one, or write outside its buffers.
//
// Input: one byte selects the operation, the following bytes its handle
// numbers (0 to 69: none, in use, freed and beyond the table) and options;
// SQLConnect takes its three strings and their lengths from the input too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "odbc/odbcserv.h"
#include "rpc/corba.h"
#include "rpc/operation_params.h"
#include "support/settings_home.h"

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t handle() { return byte() % 70; }
    std::string text()
    {
        const std::size_t length = byte() % 16;
        std::string s;
        while (s.size() < length && !empty())
            s.push_back(static_cast<char>(byte()));
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Runs a service method on in-values owned by the caller and frees what it
// put in the out-slots; returns its return code. Handle outputs are noted.
std::int32_t run(void (*method)(void**), const ParamDesc* params, std::vector<void*> args,
    std::vector<std::uint32_t>& handles)
{
    method(args.data());
    std::int32_t rc = 0;
    for (int i = 0; i < ParamDesc_count(params); ++i) {
        if (params[i].direction != PARAM_OUT)
            continue;
        if (i == 0 && args[0] != nullptr)
            rc = *static_cast<std::int32_t*>(args[0]);
        else if (params[i].type == &TCD_ulong && args[i] != nullptr)
            handles.push_back(*static_cast<std::uint32_t*>(args[i]));
        CORBA_Object_delete(args[i], params[i].type);
    }
    return rc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        CORBA_init();
        return true;
    }();
    (void)ready;
    // An empty HOME and system settings file: no settings file of the machine
    // may send a connect anywhere.
    static const testsupport::SettingsHome home("handles-fuzz");

    Input in(data, size);
    std::vector<std::uint32_t> handles;
    for (int steps = 0; steps < 256 && !in.empty(); ++steps) {
        std::uint32_t h1 = 0, h2 = 0, h3 = 0;
        std::uint16_t option = 0;
        std::int16_t n1 = 0, n2 = 0, n3 = 0;
        switch (in.byte() % 11) {
        case 0: run(i_SQLAllocEnv, SQLAllocEnv_params, {nullptr, nullptr}, handles); break;
        case 1:
            h1 = in.handle();
            run(i_SQLAllocConnect, SQLAllocConnect_params, {nullptr, &h1, nullptr}, handles);
            break;
        case 2:
            h1 = in.handle();
            run(i_SQLAllocStmt, SQLAllocStmt_params, {nullptr, &h1, nullptr}, handles);
            break;
        case 3:
            h1 = in.handle();
            option = in.byte() % 5;
            run(i_SQLFreeStmt, SQLFreeStmt_params, {nullptr, &h1, &option}, handles);
            break;
        case 4:
            h1 = in.handle();
            run(i_SQLFreeConnect, SQLFreeConnect_params, {nullptr, &h1}, handles);
            break;
        case 5:
            h1 = in.handle();
            run(i_SQLFreeEnv, SQLFreeEnv_params, {nullptr, &h1}, handles);
            break;
        case 6: {
            h1 = in.handle();
            std::string dsn = in.text(), user = in.text(), password = in.text();
            n1 = static_cast<std::int8_t>(in.byte());
            n2 = static_cast<std::int8_t>(in.byte());
            n3 = static_cast<std::int8_t>(in.byte());
            run(i_SQLConnect, SQLConnect_params,
                {nullptr, &h1, dsn.data(), &n1, user.data(), &n2, password.data(), &n3}, handles);
            break;
        }
        case 7:
            h1 = in.handle();
            run(i_SQLDisconnect, SQLDisconnect_params, {nullptr, &h1}, handles);
            break;
        case 8:
            h1 = in.handle();
            h2 = in.handle();
            option = in.byte() % 3;
            run(i_SQLTransact, SQLTransact_params, {nullptr, &h1, &h2, &option}, handles);
            break;
        case 9:
            h1 = in.handle();
            h2 = in.handle();
            h3 = in.handle();
            n1 = static_cast<std::int8_t>(in.byte());
            run(i_SQLError, SQLError_params,
                {nullptr, &h1, &h2, &h3, nullptr, nullptr, nullptr, &n1, nullptr}, handles);
            break;
        default: {
            h1 = in.handle();
            std::string sql = in.text();
            std::int32_t length = static_cast<std::int8_t>(in.byte());
            run(i_SQLExecDirect, SQLExecDirect_params, {nullptr, &h1, sql.data(), &length},
                handles);
            break;
        }
        }
    }
    // Free whatever is left, whatever kind each number now names.
    for (std::uint32_t h : handles) {
        std::uint16_t drop = 1;
        std::vector<std::uint32_t> ignored;
        run(i_SQLFreeStmt, SQLFreeStmt_params, {nullptr, &h, &drop}, ignored);
        run(i_SQLFreeConnect, SQLFreeConnect_params, {nullptr, &h}, ignored);
        run(i_SQLFreeEnv, SQLFreeEnv_params, {nullptr, &h}, ignored);
    }
    return 0;
}
