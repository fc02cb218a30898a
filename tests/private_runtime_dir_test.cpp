// The program CTest runs every test under, `with_private_runtime_dir TEST [ARGUMENT...]`, gives the
// test a runtime folder in the temporary folder and takes it away again however the run ends: the
// test's own end, a signal passed on, CTest's timeout, or the runner alone being killed.
#include "ChildProcess.h"
#include "ScopedEnvironment.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
extern "C" { // glibc 2.36's header declares no C linkage of its own
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Far longer than any wait below: a test still running at its end was left behind.
constexpr const char* LongSleep = "exec sleep 600";
constexpr auto Bound = 20s;

constexpr const char* AnnouncementMark = "runtime test: ";

// A test for the runner: leaves a file in its runtime folder, says on stdout which process it is and
// which folder it was given ("runtime test: PID FOLDER"), then runs `then`.
std::vector<std::string> ShellTest(const std::string& then)
{
    return {"/bin/sh", "-c",
            "touch \"${XDG_RUNTIME_DIR:?}/in-use\" && echo \"" + std::string(AnnouncementMark) + "$$ $XDG_RUNTIME_DIR\" && "
                + then};
}

struct Announcement {
    pid_t pid = -1;
    fs::path folder;
};

// The line ShellTest wrote, found in `output`.
Announcement FindAnnouncement(const std::string& output)
{
    Announcement found;
    const auto start = output.find(AnnouncementMark);
    if (start == std::string::npos)
        return found;
    const auto begin = start + std::strlen(AnnouncementMark);
    const auto end = output.find('\n', begin);
    std::istringstream line(output.substr(begin, end == std::string::npos ? end : end - begin));
    std::string folder;
    line >> found.pid;
    std::getline(line >> std::ws, folder);
    found.folder = folder;
    return found;
}

int RemainingMilliseconds(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Everything read from fd until every writer has closed it, or until the bound passes.
std::string ReadToEnd(int fd, bool& ended)
{
    const auto deadline = std::chrono::steady_clock::now() + Bound;
    std::string text;
    ended = false;
    pollfd readable{fd, POLLIN, 0};
    while (::poll(&readable, 1, RemainingMilliseconds(deadline)) > 0) {
        char bytes[256];
        const ssize_t count = ::read(fd, bytes, sizeof bytes);
        if (count <= 0) {
            ended = count == 0;
            break;
        }
        text.append(bytes, size_t(count));
    }
    return text;
}

// Reads fd up to the first line end (within the bound).
std::string ReadLine(int fd)
{
    const auto deadline = std::chrono::steady_clock::now() + Bound;
    std::string text;
    pollfd readable{fd, POLLIN, 0};
    char byte = 0;
    while (byte != '\n' && ::poll(&readable, 1, RemainingMilliseconds(deadline)) > 0 && ::read(fd, &byte, 1) == 1)
        text += byte;
    return text;
}

// True once the folder is gone, false if it is still there when the bound passes. Woken by each
// removal in the folder around it, so it waits on no clock but the bound.
bool WaitUntilRemoved(const fs::path& folder)
{
    const int changes = ::inotify_init1(IN_CLOEXEC);
    // Watched before the first look, so a removal between the look and the wait still wakes it.
    ::inotify_add_watch(changes, folder.parent_path().c_str(), IN_DELETE);
    const auto deadline = std::chrono::steady_clock::now() + Bound;
    pollfd removal{changes, POLLIN, 0};
    bool removed = !fs::exists(folder);
    while (!removed && ::poll(&removal, 1, RemainingMilliseconds(deadline)) > 0) {
        char events[4096];
        [[maybe_unused]] const ssize_t read = ::read(changes, events, sizeof events);
        removed = !fs::exists(folder);
    }
    ::close(changes);
    return removed;
}

// The runner started on a test with TMPDIR naming `temporary`; its stdout, which the test shares, is
// a pipe read through `output`.
class RunnerProcess {
public:
    RunnerProcess(const std::vector<std::string>& test, const fs::path& temporary)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        output = out[0];
        std::vector<std::string> arguments{LIRVO_RUNTIME_DIR_RUNNER};
        arguments.insert(arguments.end(), test.begin(), test.end());
        const std::vector<char*> argv = LirvoTest::NullTerminated(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Whatever this process inherited (a shell ignores SIGINT in its background jobs), the
        // runner starts as CTest starts it, so the signals it is sent reach it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const LirvoTest::ScopedEnvironment temporaryFolder("TMPDIR", temporary.string());
        if (::posix_spawn(&runner, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            runner = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
    }
    ~RunnerProcess()
    {
        if (runner > 0 && !waited) {
            ::kill(runner, SIGKILL);
            ::waitpid(runner, nullptr, 0);
        }
        ::close(output);
    }
    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;

    bool Started() const { return runner > 0 && output >= 0; }
    pid_t Pid() const { return runner; }
    int Output() const { return output; }
    int Wait()
    {
        int status = 0;
        while (::waitpid(runner, &status, 0) < 0 && errno == EINTR) {
        }
        waited = true;
        return status;
    }

private:
    pid_t runner = -1;
    int output = -1;
    bool waited = false;
};

// A process named by its pid while that pid cannot have been reused (its parent still waits for it),
// ended at the latest when the test does, so no failed test leaves it behind.
class ProcessHandle {
public:
    explicit ProcessHandle(pid_t pid) : fd(::pidfd_open(pid, 0)) {}
    ~ProcessHandle()
    {
        if (fd >= 0) {
            ::pidfd_send_signal(fd, SIGKILL, nullptr, 0);
            ::close(fd);
        }
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    bool Valid() const { return fd >= 0; }
    // True once the process has ended, false if it still runs when the bound passes.
    bool WaitForEnd() const
    {
        pollfd ended{fd, POLLIN, 0};
        return ::poll(&ended, 1, int(std::chrono::milliseconds(Bound).count())) == 1;
    }

private:
    int fd;
};

// A CMake-quoted string holding text as it is.
std::string CMakeQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\' || c == '$')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

class PrivateRuntimeDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temporaryFolder.isValid() && work.isValid());
        temporary = temporaryFolder.path().toStdString();
    }

    QTemporaryDir temporaryFolder; // TMPDIR for the runs, where only their runtime folders go
    QTemporaryDir work;
    fs::path temporary;
};

TEST_F(PrivateRuntimeDir, ATestThatEndsLeavesNothingAndTheRunnerEndsAsItDid)
{
    struct Case {
        const char* name;
        std::vector<std::string> test;
        int signalToRunner; // sent once the test runs; 0: none
        bool exited;        // else ended by a signal
        int codeOrSignal;
    };
    const Case cases[] = {
        {"an exit code", ShellTest("exit 3"), 0, true, 3},
        {"a signal the test got", ShellTest("kill -TERM $$"), 0, false, SIGTERM},
        {"a signal the runner passed on", ShellTest(LongSleep), SIGINT, false, SIGINT},
        {"a test that cannot start", {"/nonexistent/test"}, 0, true, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerProcess run(c.test, temporary);
        ASSERT_TRUE(run.Started());
        std::string output;
        if (c.signalToRunner != 0) {
            output = ReadLine(run.Output());
            ASSERT_NE(FindAnnouncement(output).pid, -1) << "the test never ran: " << output;
            ::kill(run.Pid(), c.signalToRunner);
        }
        const int status = run.Wait();
        // Gone by the time the runner ends, with no wait.
        EXPECT_TRUE(fs::is_empty(temporary));
        if (c.exited) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.codeOrSignal);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.codeOrSignal);
        }
        bool ended = false;
        output += ReadToEnd(run.Output(), ended);
        EXPECT_TRUE(ended) << "something the run started still holds its output";
        if (c.test.size() > 1) { // a test that ran said which folder it was given
            EXPECT_EQ(FindAnnouncement(output).folder.parent_path(), temporary) << output;
        }
    }
}

TEST_F(PrivateRuntimeDir, ARunThatCTestStopsAtItsTimeoutLeavesNothing)
{
    const fs::path project = work.path().toStdString();
    std::string command = "add_test(stopped " + CMakeQuoted(LIRVO_RUNTIME_DIR_RUNNER);
    for (const std::string& argument : ShellTest(LongSleep))
        command += " " + CMakeQuoted(argument);
    LirvoTest::WriteFile(project / "CTestTestfile.cmake",
                         command + ")\nset_tests_properties(stopped PROPERTIES TIMEOUT 3)\n");
    fs::create_directories(project / "capture");

    const LirvoTest::ChildResult ctest =
        LirvoTest::RunChild(LIRVO_CTEST_COMMAND, {"--test-dir", project.string(), "--output-on-failure"},
                            {{"TMPDIR", temporary.string()}}, (project / "capture").string());

    ASSERT_NE(ctest.out.find("Timeout"), std::string::npos) << ctest.out << ctest.err;
    const Announcement test = FindAnnouncement(ctest.out);
    ASSERT_EQ(test.folder.parent_path(), temporary) << "the test never ran: " << ctest.out;
    EXPECT_TRUE(WaitUntilRemoved(test.folder));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Nobody would report the end of a test whose runner is gone, so it is ended too; its folder goes
// once it has.
TEST_F(PrivateRuntimeDir, ARunnerKilledAloneTakesItsTestAndFolderWithIt)
{
    RunnerProcess run(ShellTest(LongSleep), temporary);
    ASSERT_TRUE(run.Started());
    const std::string line = ReadLine(run.Output());
    const Announcement announced = FindAnnouncement(line);
    ASSERT_NE(announced.pid, -1) << "the test never ran: " << line;
    const ProcessHandle test(announced.pid); // the runner, its parent, still runs
    ASSERT_TRUE(test.Valid());

    ::kill(run.Pid(), SIGKILL);
    const int status = run.Wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_TRUE(test.WaitForEnd());
    EXPECT_TRUE(WaitUntilRemoved(announced.folder));
    EXPECT_TRUE(fs::is_empty(temporary));
}

} // namespace
