// iiopMain: command-line handling and start of the request loop.
#include "rpc/iiopmain.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "rpc/except.h"
#include "rpc/iiopobj.h"
#include "rpc/listener.h"
#include "rpc/runtime_log.h"

namespace {

// Returns exit status 2, which iiopMain passes on after any usage error.
int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [-d -r -l logfile ] port\n", program);
    return 2;
}

// Leading decimal digits; none read as 0.
std::uint32_t leadingNumber(const char* text)
{
    // "8080x" gives 8080; text with no leading digit gives 0, which iiopMain then treats as no
    // port given.
    std::uint32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<std::uint32_t>(*text - '0');
    return value;
}

} // namespace

int iiopMain(int argc, char** argv, const OperationEntry* table)
{
    CORBA_init();
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "orla-server";
    if (argc < 2)
        return usage(program);
    const char* logName = nullptr;
    bool printReference = false;
    std::uint32_t port = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Letters may be grouped, as in "-rl file"; an unknown letter ends the run with the usage
        // text.
        if (arg[0] == '-') {
            for (const char* letter = arg + 1; *letter != '\0'; ++letter) {
                if (*letter == 'l') {
                    // The log name is the rest of this argument, as in "-lrun.log", or else the
                    // next argument; either way no later letters of this argument are read.
                    if (letter[1] != '\0') {
                        logName = letter + 1;
                    } else if (i + 1 < argc) {
                        logName = argv[++i];
                    } else {
                        return usage(program);
                    }
                    break;
                }
                if (*letter == 'r')
                    printReference = true;
                else if (*letter == 'd')
                    std::fputs("not supported yet!\n", stderr);
                else
                    return usage(program);
            }
            continue;
        }
        // Only one port argument is allowed; a second one is a usage error.
        if (port != 0)
            return usage(program);
        port = leadingNumber(arg);
    }
    if (port == 0)
        return usage(program);
    // A log that cannot be opened is reported, but the server still goes on.
    if (logName != nullptr && !rpcSetLogFile(logName))
        std::fprintf(stderr, "%s: cannot open the log file %s\n", program, logName);

    // The key passed is the eight bytes of "quilRPC" including its NUL.
    IiopObj* reference = IiopObj_new(static_cast<std::uint16_t>(port), "quilRPC", 8);
    int status = 0;
    // With -r the reference is printed and the function returns without serving.
    if (printReference) {
        char* text = reference != nullptr ? IiopObj_toString(reference) : nullptr;
        if (text == nullptr) {
            std::fprintf(stderr, "%s: cannot build the object reference\n", program);
            status = 1;
        } else {
            std::printf("%s\n", text);
            std::fflush(stdout);
            RPC_LOG("%s", text);
            std::free(text);
        }
    } else {
        // A client that goes away must end the loop through a failed send, not a signal.
        std::signal(SIGPIPE, SIG_IGN);
        Exception* exception = Exception_new();
        Listener* listener = Listener_new();
        if (exception != nullptr && listener != nullptr) {
            // A failure the listener reports is left in the exception and only logged; the exit
            // status stays 0.
            Listener_go(listener, exception, table, reference);
            if (exception->isSet)
                Exception_log(exception);
        }
        Listener_delete(listener);
        Exception_delete(exception);
    }
    // The reference and the log are released on both paths.
    IiopObj_delete(reference);
    rpcCloseLog();
    return status;
}
