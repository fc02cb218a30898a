#include "RuntimeFolderKeeper.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
extern "C" { // glibc 2.36's header declares no C linkage of its own
#include <sys/pidfd.h>
}

// The connection carries, in this order: a byte from the runner once the keeper is no longer its
// descendant; the folder's path from the keeper; a byte with the test's process handle from the child
// about to run the test; then its end, when the runner has ended or shut its side.

namespace {

constexpr char Go = 'g';

// Receives one message into `byte`, taking a process handle sent with it into `handle`. The message's
// length: 0 at the connection's end.
ssize_t Receive(int link, char& byte, int& handle)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec data{&byte, 1};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t length = 0;
    while ((length = ::recvmsg(link, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    const cmsghdr* const rights = length > 0 ? CMSG_FIRSTHDR(&message) : nullptr;
    if (rights && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS)
        std::memcpy(&handle, CMSG_DATA(rights), sizeof handle);
    return length;
}

// The keeper's whole life, on its end of the connection.
[[noreturn]] void Keep(const char* program, int link)
{
    // Out of the runner's session and process group, so that a signal meant for them (a terminal's
    // Ctrl-C) reaches the test only through the runner, never the keeper.
    ::setsid();
    // Nothing of the runner's but the link: CTest reports a test's end only once its output pipes are
    // closed by every process holding them. Standard error stays until the folder is made.
    if (link <= STDERR_FILENO) { // the runner was started with a standard stream closed
        const int low = link;
        link = ::fcntl(low, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(low);
    }
    if (link > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, unsigned(link) - 1, 0);
    ::close_range(unsigned(link) + 1, ~0U, 0);
    const int nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nowhere >= 0) {
        ::dup2(nowhere, STDIN_FILENO);
        ::dup2(nowhere, STDOUT_FILENO);
    }
    char byte = 0;
    int test = -1;
    if (Receive(link, byte, test) <= 0) // the runner ended before the folder was made
        ::_exit(0);

    const char* const temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/lirvo-test-runtime-XXXXXX";
    if (!::mkdtemp(folder.data())) { // mode 0700, as a runtime folder must have
        std::fprintf(stderr, "%s: cannot make a runtime folder %s: %s\n", program, folder.c_str(), std::strerror(errno));
        ::_exit(2);
    }
    if (nowhere >= 0)
        ::dup2(nowhere, STDERR_FILENO);
    ::send(link, folder.data(), folder.size(), MSG_NOSIGNAL);

    // Until the runner has ended or shut its side, and the child about to run the test has run it.
    while (Receive(link, byte, test) > 0) {
    }
    if (test >= 0) {
        // A test still running has nobody left to report its end. Once the test has ended, as it has
        // after the runner shut its side, this fails harmlessly.
        ::pidfd_send_signal(test, SIGKILL, nullptr, 0);
        pollfd ended{test, POLLIN, 0};
        while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ::_exit(0);
}

} // namespace

RuntimeFolderKeeper::RuntimeFolderKeeper(const char* program)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        std::fprintf(stderr, "%s: cannot connect to a runtime folder keeper: %s\n", program, std::strerror(errno));
        return;
    }
    // Forked twice, the keeper's parent ending at once: no longer this process's descendant.
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::close(ends[0]);
        const pid_t keeper = ::fork();
        if (keeper == 0)
            Keep(program, ends[1]);
        if (keeper < 0)
            std::fprintf(stderr, "%s: cannot start a runtime folder keeper: %s\n", program, std::strerror(errno));
        ::_exit(0);
    }
    ::close(ends[1]);
    int status = 0;
    if (parent < 0 || ::waitpid(parent, &status, 0) < 0) {
        std::fprintf(stderr, "%s: cannot start a runtime folder keeper: %s\n", program, std::strerror(errno));
        ::close(ends[0]);
        return;
    }
    // Given to another parent before its own parent could be waited for.
    char path[PATH_MAX];
    const ssize_t length = ::send(ends[0], &Go, 1, MSG_NOSIGNAL) == 1 ? ::recv(ends[0], path, sizeof path, 0) : -1;
    if (length <= 0) {
        ::close(ends[0]); // the keeper said why
        return;
    }
    link = ends[0];
    folder.assign(path, size_t(length));
}

RuntimeFolderKeeper::~RuntimeFolderKeeper()
{
    if (link >= 0)
        ::close(link);
}

bool RuntimeFolderKeeper::HandOverTest() const
{
    const int self = ::pidfd_open(::getpid(), 0);
    if (self < 0)
        return false;
    char byte = 't';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* const rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof self);
    std::memcpy(CMSG_DATA(rights), &self, sizeof self);
    const bool sent = ::sendmsg(link, &message, MSG_NOSIGNAL) == 1;
    ::close(self);
    return sent;
}

void RuntimeFolderKeeper::RemoveFolder() const
{
    ::shutdown(link, SHUT_WR);
    char byte = 0;
    // The keeper's end closes once the folder is gone.
    while (::recv(link, &byte, 1, 0) < 0 && errno == EINTR) {
    }
}
