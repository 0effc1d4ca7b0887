// Starting and stopping a real brindle for tests and benchmarks.
#include "support/brindle_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace e2e {

namespace {

// Runs a program with `input` on its standard input; true when it exits with 0.
bool run(const std::vector<std::string>& argv, const std::string& input)
{
    // The pipe carries `input` to the child's standard input; the parent closes its write end
    // after writing so the child then sees end of file.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return false;
    pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // In the child the pipe's read end becomes descriptor 0, and both original pipe ends are
    // closed so that only standard input keeps the pipe open.
    if (pid == 0) {
        ::dup2(pipe_fds[0], 0);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // Standard output goes to /dev/null while standard error stays the test's own, so only the
        // tool's errors show up.
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, 1);
        // execv does no PATH search, so argv[0] must be a full path such as brindle_path()
        // returns; an exec failure ends the child with 127, which the exit-status check below
        // rejects.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    // A single write: if fewer bytes than `input` holds get through, run reports failure even when
    // the program itself succeeded.
    ssize_t written = ::write(pipe_fds[1], input.data(), input.size());
    ::close(pipe_fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // True only when all input was written, the child exited normally rather than by a signal, and
    // its status was 0.
    return written == static_cast<ssize_t>(input.size()) && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0;
}

} // namespace

// Binding to port 0 on loopback lets the kernel choose an unused port, which getsockname reads
// back; the socket is closed at once, so the port is free but not reserved, and 0 means socket,
// bind or lookup failed.
int free_port()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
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

std::string brindle_path()
{
    // Every program of the build lands in bin/: brindle sits next to this one.
    std::vector<std::string> candidates;
    // Tried in order, first $ORLA_BUILD_DIR/bin/brindle, then the running executable's own folder
    // via /proc/self/exe; the first executable candidate wins.
    if (const char* build = std::getenv("ORLA_BUILD_DIR"))
        candidates.push_back(std::string(build) + "/bin/brindle");
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        candidates.push_back((self.parent_path() / "brindle").string());
    for (const std::string& path : candidates)
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    return std::string();
}

std::unique_ptr<Brindle> Brindle::start(
    const std::string& proof, std::string& error, const std::vector<std::string>& extra)
{
    // The constructor is private, hence plain new; when launch fails, dropping `b` runs the
    // destructor, which stops any child and removes the temporary folder.
    std::unique_ptr<Brindle> b(new Brindle());
    if (!b->launch(proof, extra, error))
        return nullptr;
    return b;
}

bool Brindle::launch(
    const std::string& proof, const std::vector<std::string>& extra, std::string& error)
{
    binary_ = brindle_path();
    const std::string& binary = binary_;
    if (binary.empty()) {
        error = "brindle is not built";
        return false;
    }
    char pattern[] = "/tmp/orla-brindle-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        error = "cannot make a temporary directory";
        return false;
    }
    // top_ is set before anything else can fail, so the destructor removes the folder even after a
    // failed passwd or serve.
    top_ = pattern;
    root_ = top_ + "/root";
    users_ = top_ + "/users";
    std::filesystem::create_directory(root_);
    log_ = top_ + "/brindle.log";
    // The password plus a newline goes to `brindle passwd` on standard input; it writes kUser into
    // the users file users_.
    if (!run({binary, "passwd", "--users", users_, kUser}, std::string(kPassword) + "\n")) {
        error = "brindle passwd failed";
        return false;
    }
    // brindle picks a free port itself and names it in its first log line: no
    // probe that another test could race.
    std::vector<std::string> argv = {
        binary, "serve", "--root", root_, "--port", "0", "--users", users_, "--auth", proof};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child's dup2 onto descriptor 2 clears O_CLOEXEC on the copy, so brindle keeps its log as
    // standard error while the original descriptor closes on exec.
    const int log_fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log_fd < 0) {
        error = "cannot create brindle's log";
        return false;
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(log_fd);
        error = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(log_fd, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(log_fd);
    const std::string marker = "listening on ";
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(log_);
        // A last line without a newline makes getline set eof, so the loop skips it: it may still
        // be half-written.
        for (std::string line; std::getline(in, line) && !in.eof();) { // whole lines only
            const auto at = line.find(marker);
            const auto colon = line.rfind(':');
            if (at != std::string::npos && colon != std::string::npos && colon > at) {
                // atoi gives 0 when no digits follow the colon, so such a line is passed over and
                // the search goes on.
                port_ = std::atoi(line.c_str() + colon + 1);
                if (port_ > 0)
                    return true;
            }
        }
        int status = 0;
        // A child that already exited is reaped here and pid_ becomes -1, so no later kill can
        // reach a reused pid.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Timed out with the child still running: it is killed and reaped before reporting the error.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    error = "brindle serve did not start";
    return false;
}

Brindle::~Brindle()
{
    // SIGTERM first, then up to 500 checks 10 ms apart (about five seconds), and SIGKILL with a
    // blocking wait only if it is still alive.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!gone) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (std::getenv("ORLA_TEST_BRINDLE_LOG") != nullptr && !log_.empty()) {
        std::ifstream in(log_);
        std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    }
    // Removes root, users file and log together, since all live under top_; errors are ignored.
    if (!top_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(top_, ec);
    }
}

bool Brindle::write_file(const std::string& relative, const std::string& content) const
{
    // Folder-creation errors are ignored; the result comes from the stream state after writing, so
    // a missing folder still shows up as false.
    const std::filesystem::path path = std::filesystem::path(root_) / relative;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out << content;
    return static_cast<bool>(out);
}

bool Brindle::load(const std::string& xfd, const std::string& data, const std::string& name) const
{
    const std::filesystem::path target = std::filesystem::path(root_) / name;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    // brindle load gets empty standard input and its output goes to /dev/null; only its exit
    // status decides the result.
    return run(
        {binary_, "load", "--root", root_, "--xfd", xfd, "--data", data, "--file", name}, "");
}

} // namespace e2e

std::string e2e::Brindle::log_text() const
{
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int e2e::Brindle::operation_count(const std::string& name) const
{
    const std::string text = log_text();
    const std::string line = "operation " + name + "\n";
    int n = 0;
    // Counts non-overlapping occurrences of the whole line; the trailing newline keeps "operation
    // get" from matching "operation getall" and skips an unterminated last line.
    for (std::size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size())
        ++n;
    return n;
}
