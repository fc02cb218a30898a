// The program CTest runs each test under: `with_private_runtime_dir TEST [ARGUMENT...]` runs TEST with
// XDG_RUNTIME_DIR naming a new folder of its own (mode 0700, in the temporary folder), and removes
// that folder with whatever is left in it once TEST has ended. Without the variable Qt falls back on
// runtime-<user> in the temporary folder and leaves it there, and tests running side by side would
// share it. Ends as TEST ended: with its exit code, or by the same signal.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int PassedOnSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

volatile sig_atomic_t testPid = 0;

// A signal meant to end the run goes on to the test, which ends as it would have; this program stays
// to remove the folder.
void PassOn(int signal)
{
    if (testPid > 0)
        ::kill(pid_t(testPid), signal);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TEST [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const char* const temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/lirvo-test-runtime-XXXXXX";
    if (!::mkdtemp(folder.data())) { // mode 0700, as a runtime folder must have
        std::fprintf(stderr, "%s: cannot make a runtime folder %s: %s\n", argv[0], folder.c_str(), std::strerror(errno));
        return 2;
    }
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);

    // The signals stay blocked until the test's pid is known, so none arrives with nobody to pass it
    // on to; the test starts with them unblocked. One ignored here (nohup) stays ignored for both.
    sigset_t passedOn, before;
    sigemptyset(&passedOn);
    for (const int signal : PassedOnSignals)
        sigaddset(&passedOn, signal);
    sigprocmask(SIG_BLOCK, &passedOn, &before);
    for (const int signal : PassedOnSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;
        struct sigaction passOn {};
        passOn.sa_handler = PassOn;
        sigemptyset(&passOn.sa_mask);
        sigaction(signal, &passOn, nullptr);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, argv[1], nullptr, &attributes, argv + 1, environ);
    posix_spawnattr_destroy(&attributes);
    int status = 0;
    if (spawnError == 0) {
        testPid = pid;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    if (spawnError != 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[1], std::strerror(spawnError));
        return 127;
    }
    if (WIFSIGNALED(status)) {
        // The same end, without a core dump of this program beside the test's own.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::signal(WTERMSIG(status), SIG_DFL);
        sigprocmask(SIG_UNBLOCK, &passedOn, nullptr);
        ::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
