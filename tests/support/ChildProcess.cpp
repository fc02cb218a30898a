/*
 * Starts a program as a child with a given argument list and an adjusted copy of the environment,
 * with stdin read from /dev/null and stdout and stderr sent to files, then waits for it and
 * returns its exit code and both outputs. The environment and argv are first built as owned
 * strings, then turned into pointer arrays by NullTerminated, and these stay valid because the
 * strings live until after the exec.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace LirvoTest {

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::vector<char*> NullTerminated(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::optional<std::string>>& environment, const std::string& captureFolder)
{
    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    std::vector<std::string> variables;
    // An inherited variable is dropped whenever environment names it, whether to replace or remove
    // it, and a value then adds it back, so no variable is listed twice; an entry without '=' is
    // matched by its whole text.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (environment.count(name) == 0)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment) {
        if (value)
            variables.push_back(name + "=" + *value);
    }
    const std::vector<char*> envp = NullTerminated(variables);

    std::vector<std::string> argvCopy{program};
    argvCopy.insert(argvCopy.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = NullTerminated(argvCopy);

    const std::string outPath = captureFolder + "/child.out";
    const std::string errPath = captureFolder + "/child.err";
    // O_CLOEXEC keeps these descriptors out of the program that exec starts, while the dup2 copies
    // on 0, 1 and 2 do not carry the flag and so survive.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0)
        throw std::runtime_error("cannot open the capture files in " + captureFolder);

    const pid_t pid = ::fork();
    // In the child, a failed execve can only be reported by exiting with 127.
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    ::close(in);
    // The parent closes its copies before checking for a failed fork, so the descriptors are
    // released either way.
    if (pid < 0)
        throw std::runtime_error("fork failed");

    int status = 0;
    // A wait interrupted by a signal is retried.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    ChildResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    return result;
}

} // namespace LirvoTest
