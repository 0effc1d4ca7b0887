// Test helpers for the connected data source: temporary HOME and brindle.
#include "source_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "dict/registry.h"
#include "fsclient/rfm_conn.h"
#include "fsclient/rfm_login.h"

namespace fs = std::filesystem;

namespace dicttest {

namespace {

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Runs a program with `input` on its standard input and its output discarded;
// true when it exits with 0.
bool Run(const std::vector<std::string>& argv, const std::string& input)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::dup2(fds[0], 0);
        ::close(fds[0]);
        ::close(fds[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    const ssize_t written = ::write(fds[1], input.data(), input.size());
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return written == static_cast<ssize_t>(input.size()) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string BrindlePath()
{
    std::vector<std::string> candidates;
    if (const char* build = std::getenv("ORLA_BUILD_DIR"))
        candidates.push_back(std::string(build) + "/bin/brindle");
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        candidates.push_back((self.parent_path() / "brindle").string());
    for (const std::string& path : candidates)
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    return std::string();
}

} // namespace

TempHome::TempHome(const std::string& tag)
{
    root_ = fs::temp_directory_path() / ("orla-dict-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    if (const char* old = std::getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = old;
    }
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    SetSystemSettingsPath((root_ / "etc-orla.ini").c_str());
}

TempHome::~TempHome()
{
    SetSystemSettingsPath(nullptr);
    if (hadHome_)
        ::setenv("HOME", oldHome_.c_str(), 1);
    else
        ::unsetenv("HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void TempHome::WriteIni(const std::string& text) const
{
    WriteText(root_ / "home" / ".orla.ini", text);
}

fs::path TempHome::WriteFile(const std::string& relative, const std::string& text) const
{
    WriteText(root_ / relative, text);
    return root_ / relative;
}

std::string DemoDirectory()
{
    return std::string(ORLA_DEMO_DIR);
}

std::unique_ptr<Brindle> Brindle::Start(const std::vector<std::string>& extra, std::string& error)
{
    std::unique_ptr<Brindle> b(new Brindle());
    b->binary_ = BrindlePath();
    if (b->binary_.empty()) {
        error = "brindle is not built";
        return nullptr;
    }
    char pattern[] = "/tmp/orla-dict-brindle-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error = "cannot make a temporary directory";
        return nullptr;
    }
    b->top_ = pattern;
    b->root_ = b->top_ + "/root";
    b->users_ = b->top_ + "/users";
    fs::create_directory(b->root_);
    if (!Run({b->binary_, "passwd", "--users", b->users_, kUser}, std::string(kPassword) + "\n")) {
        error = "brindle passwd failed";
        return nullptr;
    }
    // The probed port may be taken before brindle binds it: retry.
    for (int attempt = 0; attempt < 5; ++attempt) {
        b->port_ = FreePort();
        std::vector<std::string> argv = {b->binary_, "serve", "--root", b->root_, "--port",
                                         std::to_string(b->port_), "--users", b->users_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        b->pid_ = ::fork();
        if (b->pid_ < 0) {
            error = "fork failed";
            return nullptr;
        }
        if (b->pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        for (int i = 0; i < 1000; ++i) {
            if (Accepts(b->port_))
                return b;
            if (::waitpid(b->pid_, nullptr, WNOHANG) == b->pid_) {
                b->pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (b->pid_ > 0) {
            ::kill(b->pid_, SIGKILL);
            ::waitpid(b->pid_, nullptr, 0);
            b->pid_ = -1;
        }
    }
    error = "brindle serve did not start";
    return nullptr;
}

Brindle::~Brindle()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            gone = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (!top_.empty()) {
        std::error_code ec;
        fs::remove_all(top_, ec);
    }
}

bool Brindle::Load(const std::string& xfd, const std::string& data, const std::string& name) const
{
    const fs::path target = fs::path(root_) / name;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    return Run({binary_, "load", "--root", root_, "--xfd", xfd, "--data", data, "--file", name}, "");
}

bool Brindle::WriteFile(const std::string& relative, const std::string& content) const
{
    WriteText(fs::path(root_) / relative, content);
    return true;
}

tRfmConn* Brindle::Login() const
{
    tRfmConn* connection = rfm_conn_new();
    if (connection == nullptr)
        return nullptr;
    if (rfm_login(connection, "127.0.0.1", port_, kUser, kPassword) == 0) {
        rfm_conn_delete(connection);
        return nullptr;
    }
    return connection;
}

} // namespace dicttest
