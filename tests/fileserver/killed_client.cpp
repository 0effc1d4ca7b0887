// A brindle client that dies without a word in the middle of a transaction:
// logs in, opens "t", begins, writes the record given, locks the record whose
// key is given, then kills itself with SIGKILL. Used by the end-to-end tests.
// Usage: fileserver_killed_client PORT USER PASSWORD RECORD LOCKKEY
#include "wire_client.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    brindle_test::WireClient c(std::atoi(argv[1]));
    if (c.login(argv[2], argv[3]) != 0)
        return 1;
    brindle_test::Fs fs {c};
    std::int32_t h = fs.open("t");
    if (h <= 0 || c.call("R_begin", {}).status() != 0 || fs.write(h, argv[4]).status() != 0 ||
        fs.read(h, argv[5], 0, 1).status() != 0)
        return 1;
    ::kill(::getpid(), SIGKILL);
    return 1;
}
