// The SQL trace file: appended lines, one file per process, texts written
// literally, SQLError lines, and files planted in the shared directory.
#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diag/error_queue.h"
#include "diag/log.h"
#include "fake_handles.h"

namespace fs = std::filesystem;

namespace {

// Copies the whole file as raw bytes; for a missing file the stream fails to open, nothing is
// copied and the result is empty.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Removes the process's trace file before and after each test and leaves
// the process-wide trace closed and off.
class TraceFile : public testing::Test {
protected:
    // Fixed once per fixture; NameCarriesTheProcessId shows it is built from this process's id, so
    // parallel test processes never share a trace file.
    std::string path = Log::FileName();
    fs::path scratch;

    void SetUp() override
    {
        fs::remove(path);
        // Named after the process id so concurrent runs get separate folders; anything an earlier
        // run with the same id left behind is removed first.
        scratch = fs::temp_directory_path() / ("orla-log-test-" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override
    {
        // Trace is the process-wide log, so a test that opens it or switches it on must not leave
        // it that way for the next test.
        Trace.Close();
        Trace.SetOn(false);
        fs::remove(path);
        fs::remove_all(scratch);
    }
};

TEST_F(TraceFile, NameCarriesTheProcessId)
{
    EXPECT_EQ(path, "/tmp/calvoraORLA" + std::to_string(::getpid()) + ".log");
}

TEST_F(TraceFile, EachProcessWritesItsOwnFile)
{
    // The child has a new process id, so its Log must resolve a different name from the parent's
    // path; _exit skips the test framework's exit handlers in the copied process, and the exit
    // code reports whether the switch was on.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Log log;
        log.Open(1);
        log.Write("child line\n");
        log.Close();
        ::_exit(log.IsOn() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Rebuilt from the child's id with the same naming rule the parent's path follows.
    const std::string childPath = "/tmp/calvoraORLA" + std::to_string(child) + ".log";
    // A file left by an earlier process with the same id may hold older lines.
    EXPECT_TRUE(readFile(childPath).ends_with("child line\n"));
    fs::remove(childPath);
    EXPECT_FALSE(fs::exists(path)) << "the parent's file is untouched";
}

TEST_F(TraceFile, NothingWrittenOrCreatedWhileOffOrClosed)
{
    Log log;
    // Open(0) leaves the switch off and opens nothing, so neither Write nor WriteNoFmt below may
    // create the file.
    log.Open(0);
    EXPECT_FALSE(log.IsOn());
    EXPECT_FALSE(log.IsOpen());
    log.Write("SQLFetch(0x%x)=%d\n", 1u, 0);
    log.WriteNoFmt("text");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(TraceFile, LinesAppendAcrossCloseAndReopen)
{
    Log log;
    log.Open(1);
    ASSERT_TRUE(log.IsOpen());
    EXPECT_TRUE(log.IsOn());
    // Formatted output, e.g. 0x%x with 0x10u gives "0x10", and the empty string argument prints as
    // ''.
    log.Write("SQLConnect(0x%x,'%s',%d,'%s',%d,'%s',%d)=%d\n", 0x10u, "DSN", 3, "me", 2, "", 6, 0);
    log.Write("SQLPrepare(0x%x,'", 0x20u);
    // Written literally, so "%d" reaches the file unchanged, as the expected text shows, instead
    // of being read as a conversion.
    log.WriteNoFmt("select '%d' from t");
    log.Write("',%d)=%d\n", 19, 0);
    log.Close();
    EXPECT_TRUE(log.IsOn()) << "closing leaves the switch on";
    // Dropped because the file is closed even though the switch is still on; the reopen below
    // appends instead of truncating, so the first two lines survive.
    log.Write("lost while closed\n");
    log.Open(1);
    log.Write("SQLDisconnect(0x%x)=%d\n", 0x10u, 0);
    log.Close();

    EXPECT_EQ(readFile(path),
        "SQLConnect(0x10,'DSN',3,'me',2,'',6)=0\n"
        "SQLPrepare(0x20,'select '%d' from t',19)=0\n"
        "SQLDisconnect(0x10)=0\n");
    struct stat st { };
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the trace is readable by its owner only";
}

TEST_F(TraceFile, LongLinesAreNotCut)
{
    // A 5000-character line, longer than a small fixed formatting buffer, so any cut would show in
    // the comparison.
    const std::string text(5000, 'q');
    Log log;
    log.Open(1);
    log.Write("%s\n", text.c_str());
    log.Close();
    EXPECT_EQ(readFile(path), text + "\n");
}

TEST_F(TraceFile, SQLErrorWritesItsLine)
{
    FakeEnvironment env {2};
    FakeConnection conn {&env};
    FakeStatement stmt {&conn};
    // Starts from an empty queue, so the first SQLError returns the message queued next and the
    // second finds none.
    DelError(nullptr, nullptr, nullptr);
    // Queues a message for stmt; the expected line shows it as state 37000, native code -512 and
    // text beginning with [Calvora].
    PrintError(nullptr, nullptr, &stmt, 12, nullptr);
    Trace.Open(1);
    char state[6];
    std::int32_t native = 0;
    // A 10-byte buffer holds 9 characters plus the terminator, so the trace shows the buffer size
    // 10 and a returned length of 9.
    char message[10];
    std::int16_t length = 0;
    EXPECT_EQ(SQLError(nullptr, nullptr, &stmt, state, &native, message, 10, &length), 0);
    // With every output pointer null and the queue now empty, SQLError returns 100 and the trace
    // prints '(null)' and 0 in place of the outputs.
    EXPECT_EQ(SQLError(nullptr, nullptr, &stmt, nullptr, nullptr, nullptr, 10, nullptr), 100);
    Trace.Close();

    char expected[512];
    std::snprintf(expected, sizeof expected,
        "SQLError(0x0,0x0,0x%" PRIxPTR ",'37000',-512,'[Calvora]',10,9)=0\n"
        "SQLError(0x0,0x0,0x%" PRIxPTR ",'(null)',0,'(null)',10,0)=100\n",
        reinterpret_cast<std::uintptr_t>(static_cast<PObject*>(&stmt)),
        reinterpret_cast<std::uintptr_t>(static_cast<PObject*>(&stmt)));
    EXPECT_EQ(readFile(path), expected);
}

// Something another user could have put under the trace's name beforehand.
struct Plant {
    // Labels the case in output and, with non-alphanumerics replaced, in the test name.
    const char* what;
    // Builds the object at the trace path; scratch is where link targets live.
    std::function<void(const std::string& path, const fs::path& scratch)> make;
    bool needsRoot;
};

void PrintTo(const Plant& plant, std::ostream* out)
{
    *out << plant.what;
}

class PlantedTraceFile : public TraceFile, public testing::WithParamInterface<Plant> { };

TEST_P(PlantedTraceFile, IsRefusedAndLeftUntouched)
{
    const Plant& plant = GetParam();
    // Giving a file to another owner with chown needs root, so this case is skipped otherwise.
    if (plant.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a file of another user";
    const fs::path victim = scratch / "victim";
    {
        // Known content, which must still read "secret\n" afterwards to prove nothing was written
        // through a link.
        std::ofstream(victim) << "secret\n";
    }
    plant.make(path, scratch);

    Log log;
    log.Open(1);
    // The open is refused, yet the switch stays on; the Write below must then go nowhere.
    EXPECT_FALSE(log.IsOpen()) << plant.what;
    EXPECT_TRUE(log.IsOn());
    log.Write("SQLConnect(0x1,'dsn',3,'user',4,'',8)=0\n");
    log.Close();
    EXPECT_EQ(readFile(victim.string()), "secret\n") << plant.what;
    std::error_code ec;
    // symlink_status does not follow links, so the contents are checked only when the trace name
    // itself is a regular file, as for the hard-link and other-user plants.
    if (fs::is_regular_file(fs::symlink_status(path, ec))) {
        EXPECT_EQ(readFile(path).find("SQLConnect"), std::string::npos) << plant.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedTraceFile,
    testing::Values(
        Plant {"symbolic link to a file",
            [](const std::string& p, const fs::path& s) { fs::create_symlink(s / "victim", p); },
            false},
        Plant {"dangling symbolic link",
            [](const std::string& p, const fs::path& s) { fs::create_symlink(s / "absent", p); },
            false},
        Plant {"hard link to a file",
            [](const std::string& p, const fs::path& s) { fs::create_hard_link(s / "victim", p); },
            false},
        Plant {"FIFO",
            [](const std::string& p, const fs::path&) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
            false},
        Plant {"directory", [](const std::string& p, const fs::path&) { fs::create_directory(p); },
            false},
        Plant {"file of another user",
            [](const std::string& p, const fs::path&) {
                {
                    std::ofstream(p) << "theirs\n";
                }
                ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
            },
            true}),
    [](const testing::TestParamInfo<Plant>& info) {
        std::string name;
        // e.g. "hard link to a file" becomes "hard_link_to_a_file", since test names take only
        // letters, digits and underscores.
        for (const char* c = info.param.what; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(TraceFile, DanglingLinkTargetIsNotCreated)
{
    // A link to a name that does not exist: an open that followed links and created files would
    // make scratch/absent appear.
    fs::create_symlink(scratch / "absent", path);
    Log log;
    log.Open(1);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(fs::exists(scratch / "absent"));
}

} // namespace
