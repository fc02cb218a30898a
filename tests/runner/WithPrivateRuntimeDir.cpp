// The program CTest runs each test under: `with_private_runtime_dir TEST [ARGUMENT...]` runs TEST with
// XDG_RUNTIME_DIR naming a new folder of its own (mode 0700, in the temporary folder), and removes
// that folder with whatever is left in it once TEST has ended, even when this program is killed (see
// RuntimeFolderKeeper.h). Without the variable Qt falls back on runtime-<user> in the temporary folder
// and leaves it there, and tests running side by side would share it. Ends as TEST ended: with its
// exit code, or by the same signal.
#include "RuntimeFolderKeeper.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int PassedOnSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

volatile sig_atomic_t testPid = 0;

// A signal meant to end the run goes on to the test, which ends as it would have; this program stays
// until the folder is removed.
void PassOn(int signal)
{
    if (testPid > 0)
        ::kill(pid_t(testPid), signal);
}

// Runs in the child that becomes the test; the keeper knows of it before anything of the test runs.
[[noreturn]] void RunTest(const RuntimeFolderKeeper& keeper, char** argv, const sigset_t& testMask)
{
    if (!keeper.HandOverTest()) {
        std::fprintf(stderr, "%s: cannot tell the runtime folder's keeper about %s: %s\n", argv[0], argv[1], std::strerror(errno));
        ::_exit(127);
    }
    // A signal passed on before the test runs ends this child as it would the test, rather than
    // being passed on from here to nobody.
    for (const int signal : PassedOnSignals) {
        struct sigaction current {};
        sigaction(signal, nullptr, &current);
        if (current.sa_handler == PassOn)
            std::signal(signal, SIG_DFL);
    }
    sigprocmask(SIG_SETMASK, &testMask, nullptr);
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[1], std::strerror(errno));
    ::_exit(127);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TEST [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const RuntimeFolderKeeper keeper(argv[0]);
    if (!keeper.Started())
        return 2;
    ::setenv("XDG_RUNTIME_DIR", keeper.Folder().c_str(), 1);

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
    const pid_t pid = ::fork();
    if (pid == 0)
        RunTest(keeper, argv, before);
    const int forkError = errno;
    int status = 0;
    if (pid > 0) {
        testPid = pid;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        // Not reaped until no signal can go on to it any more, so none reaches a process that took
        // its pid while the folder is removed.
        siginfo_t ended {};
        while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        testPid = 0;
        ::waitpid(pid, &status, 0);
    }

    keeper.RemoveFolder();

    if (pid < 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[1], std::strerror(forkError));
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
