// The brindle program: "serve", "passwd", "load" and "dump".
#include "fileserver/loader.h"
#include "fileserver/server.h"
#include "fileserver/users.h"

#include "rpc/type_codes.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace brindle;

namespace {

// Printed to standard error for any bad command line.
const char* const kUsage =
    "usage: brindle serve --root DIR [--port N] [--users FILE] [--bind ADDR] [--auth "
    "sha1|md5|plain16]\n"
    "                     [--max-message BYTES] [--max-files N] [--sync full|normal] "
    "[--busy-timeout MS]\n"
    "                     [--max-connections N] [--login-timeout SECONDS] "
    "[--idle-timeout SECONDS]\n"
    "                     [--no-batch] [--log-operations] [--mmap MIB]\n"
    "       brindle passwd --users FILE USER          (password: one line on standard input)\n"
    "       brindle load --root DIR --xfd DICT --data RECORDS --file NAME [--line-sequential]\n"
    "       brindle dump --root DIR --file NAME [--key N] [--line-sequential]\n";

// Exit status 2 marks a usage error; runtime failures return 1.
int usage()
{
    std::cerr << kUsage;
    return 2;
}

// "--name value" options and "--flag" switches after the command word.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> words;
    bool ok = true;

    // Arguments start at index 2, after the program and command words. A valued option takes the
    // next argument even if that argument begins with "--", and a repeated option keeps its last
    // value. A valued option given as the last argument is an error.
    Options(int argc, char** argv, const std::vector<std::string>& flags,
        const std::vector<std::string>& known)
    {
        for (int i = 2; i < argc; ++i) {
            std::string a = argv[i];
            if (a.rfind("--", 0) != 0) {
                words.push_back(a);
                continue;
            }
            std::string name = a.substr(2);
            bool isFlag = std::find(flags.begin(), flags.end(), name) != flags.end();
            bool isKnown = std::find(known.begin(), known.end(), name) != known.end();
            if (isFlag) {
                values[name] = "1";
            } else if (isKnown && i + 1 < argc) {
                values[name] = argv[++i];
            } else {
                std::cerr << "brindle: unknown or incomplete option " << a << "\n";
                ok = false;
            }
        }
    }
    bool has(const std::string& n) const { return values.count(n) != 0; }
    std::string get(const std::string& n, const std::string& def = {}) const
    {
        auto it = values.find(n);
        return it == values.end() ? def : it->second;
    }
};

// The whole text must be a base-10 number within [lo, hi] inclusive. errno catches values too
// large for long long, and *end rejects trailing characters such as "10k".
bool toNumber(const std::string& text, long long lo, long long hi, long long& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == 0 && errno == 0 && out >= lo && out <= hi;
}

// Set only while run() executes, so the signal handler reaches a live server.
Server* gServer = nullptr;

extern "C" void onSignal(int)
{
    if (gServer)
        gServer->stop();
}

// Every option is checked before anything is set up, so a bad value exits with status 2 and binds
// no socket.
int serve(const Options& o)
{
    if (!o.has("root") || !o.words.empty())
        return usage();
    long long port = 10997, maxBody = 16 << 20, maxFiles = 256, busy = 2000;
    long long maxConnections = 128, loginTimeout = 10, idleTimeout = 3600;
    long long mmapMib = StorageOptions {}.mmapBytes >> 20;
    if ((o.has("port") && !toNumber(o.get("port"), 0, 65535, port)) ||
        (o.has("max-connections") &&
            !toNumber(o.get("max-connections"), 1, 100000, maxConnections)) ||
        (o.has("login-timeout") && !toNumber(o.get("login-timeout"), 1, 3600, loginTimeout)) ||
        (o.has("idle-timeout") && !toNumber(o.get("idle-timeout"), 0, 2000000, idleTimeout)) ||
        (o.has("max-message") && !toNumber(o.get("max-message"), 64, 1ll << 30, maxBody)) ||
        (o.has("max-files") && !toNumber(o.get("max-files"), 1, 100000, maxFiles)) ||
        (o.has("busy-timeout") && !toNumber(o.get("busy-timeout"), 0, 600000, busy)) ||
        (o.has("mmap") && !toNumber(o.get("mmap"), 0, 1 << 20, mmapMib)))
        return usage();
    auto proof = parseProof(o.get("auth", "sha1"));
    std::string sync = o.get("sync", "full");
    if (!proof || (sync != "full" && sync != "normal"))
        return usage();
    std::unique_ptr<ServerContext> ctx;
    try {
        ctx = std::make_unique<ServerContext>(o.get("root"));
    } catch (const std::exception& e) {
        std::cerr << "brindle: " << e.what() << "\n";
        return 1;
    }
    // The users file defaults to .brindle-users in the root, the same path that load and dump
    // protect.
    ctx->usersFile = o.get("users", ctx->root.path() + "/.brindle-users");
    ctx->root.protect(ctx->usersFile);
    ctx->proof = *proof;
    ctx->storage.fullSync = sync == "full";
    ctx->storage.busyTimeoutMs = int(busy);
    ctx->storage.mmapBytes = std::int64_t(mmapMib) << 20;
    ctx->maxOpenFiles = std::size_t(maxFiles);
    ctx->batch = !o.has("no-batch");
    ctx->logOperations = o.has("log-operations");
    static std::mutex logMutex;
    ctx->log = [](const std::string& line) {
        std::lock_guard g(logMutex);
        std::fprintf(stderr, "brindle: %s\n", line.c_str());
    };
    CORBA_init();
    ServeOptions so;
    so.bind = o.get("bind", "127.0.0.1");
    so.port = int(port);
    so.maxBody = std::uint32_t(maxBody);
    so.maxConnections = int(maxConnections);
    // Seconds become milliseconds in an int. The largest idle timeout, 2000000 s, gives 2·10⁹,
    // which still fits.
    so.loginTimeoutMs = int(loginTimeout * 1000);
    so.idleTimeoutMs = int(idleTimeout * 1000);
    Server server(*ctx, so);
    std::string error;
    if (!server.listen(error)) {
        std::cerr << "brindle: " << error << "\n";
        return 1;
    }
    gServer = &server;
    // Handlers are installed only after listen succeeds and gServer is set. SIGPIPE is ignored so
    // a write to a closed socket returns an error instead of ending the process.
    struct sigaction sa { };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::fprintf(stderr, "brindle: listening on %s:%d\n", so.bind.c_str(), server.port());
    // The users are loaded here only to warn at start-up; the loaded map is not used afterwards.
    std::map<std::string, UserDigests> users;
    if (!loadUsers(ctx->usersFile, users, error))
        std::fprintf(stderr,
            "brindle: %s (nobody can log in until \"brindle passwd\" creates it)\n", error.c_str());
    std::fflush(stderr);
    server.run();
    gServer = nullptr;
    std::fprintf(stderr, "brindle: stopped\n");
    return 0;
}

// Only the first line of input is used, with a trailing carriage return removed; an empty line is
// accepted as the password.
int passwd(const Options& o)
{
    if (!o.has("users") || o.words.size() != 1)
        return usage();
    std::string password;
    if (!std::getline(std::cin, password)) {
        std::cerr << "brindle: no password on standard input\n";
        return 1;
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    std::string error;
    if (!storeUser(o.get("users"), o.words[0], digestsFor(password), error)) {
        std::cerr << "brindle: " << error << "\n";
        return 1;
    }
    return 0;
}

// An exception from Root, such as an unusable directory, is reported like any load error and exits
// with status 1.
int load(const Options& o)
{
    if (!o.has("root") || !o.has("xfd") || !o.has("data") || !o.has("file") || !o.words.empty())
        return usage();
    std::string error;
    try {
        Root root(o.get("root"));
        root.protect(root.path() + "/.brindle-users");
        LoadRequest req {o.get("xfd"), o.get("data"), o.get("file"), o.has("line-sequential")};
        long long n = loadFile(root, req, {}, error);
        if (n >= 0) {
            std::fprintf(stderr, "brindle: loaded %lld records into %s\n", n, req.name.c_str());
            return 0;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::cerr << "brindle: " << error << "\n";
    return 1;
}

// The key number is limited to 0–1000 here; dumpFile then checks it against the file's own key
// count.
int dump(const Options& o)
{
    long long key = 0;
    if (!o.has("root") || !o.has("file") || !o.words.empty() ||
        (o.has("key") && !toNumber(o.get("key"), 0, 1000, key)))
        return usage();
    std::string error;
    try {
        Root root(o.get("root"));
        root.protect(root.path() + "/.brindle-users");
        if (dumpFile(root, o.get("file"), std::size_t(key), o.has("line-sequential"), stdout,
                error) >= 0)
            return 0;
    } catch (const std::exception& e) {
        error = e.what();
    }
    std::cerr << "brindle: " << error << "\n";
    return 1;
}

} // namespace

// Each command lists its own switches and valued options, so an option meant for another command
// counts as unknown and gives usage.
int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string command = argv[1];
    if (command == "serve") {
        Options o(argc, argv, {"no-batch", "log-operations"},
            {"root", "port", "users", "bind", "auth", "max-message", "max-files", "sync",
                "busy-timeout", "max-connections", "login-timeout", "idle-timeout", "mmap"});
        return o.ok ? serve(o) : usage();
    }
    if (command == "passwd") {
        Options o(argc, argv, {}, {"users"});
        return o.ok ? passwd(o) : usage();
    }
    if (command == "load") {
        Options o(argc, argv, {"line-sequential"}, {"root", "xfd", "data", "file"});
        return o.ok ? load(o) : usage();
    }
    if (command == "dump") {
        Options o(argc, argv, {"line-sequential"}, {"root", "file", "key"});
        return o.ok ? dump(o) : usage();
    }
    return usage();
}
