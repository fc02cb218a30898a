// The real `lirvo` executable started as the desktop would start it, on the offscreen platform: the
// document named by the command line or by a file:// URI gets opened, whatever bytes its name holds
// and whatever the locale, and the process ends cleanly on SIGTERM without crash or sanitizer output.
#include "support/ByteNamedTemporaryDir.h"
#include "support/ChildProcess.h"
#include "support/OpenFiles.h"
#include "support/PdfFixtures.h"
#include "support/ReadableBytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

#ifdef LIRVO_BINARY
constexpr const char* kLirvo = LIRVO_BINARY;
#else
constexpr const char* kLirvo = "";
#endif

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LirvoProcess {
public:
    LirvoProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                 const std::string& errPath)
    {
        // The process's environment with every variable of `extraEnvironment` replaced.
        const auto replaced = [&](const std::string& entry) {
            for (const std::string& extra : extraEnvironment) {
                if (entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0)
                    return true;
            }
            return false;
        };
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            if (!replaced(*e))
                environment.push_back(*e);
        }
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        const std::vector<char*> envp = LirvoTest::NullTerminated(environment);
        std::vector<std::string> args{kLirvo};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const std::vector<char*> argv = LirvoTest::NullTerminated(args);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        started = posix_spawn(&pid, kLirvo, &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~LirvoProcess()
    {
        if (started && !reaped) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The process has not ended by itself.
    bool running()
    {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            endStatus = status;
            return false;
        }
        return true;
    }

    int terminate()
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &endStatus, 0);
        reaped = true;
        return endStatus;
    }

    pid_t pid = -1;
    bool started = false;
    bool reaped = false;
    int endStatus = 0;
};

TEST(LirvoProcess, OpensTheStartDocumentAndEndsCleanlyOnSigterm)
{
    if (!*kLirvo)
        GTEST_SKIP() << "the lirvo executable is not built";
    LirvoTest::ByteNamedTemporaryDir temporary; // holds a Latin-1 name
    ASSERT_TRUE(temporary.isValid());
    const QByteArray folder = QFile::encodeName(temporary.path());
    QDir(temporary.path()).mkdir("config");
    // Linux names are bytes: the second document's folder and name are Latin-1, not UTF-8.
    const QByteArray documents[] = {folder + "/start document.pdf", folder + "/d\xe9j\xe0 vu/caf\xe9 #one.pdf"};
    ASSERT_EQ(::mkdir((folder + "/d\xe9j\xe0 vu").constData(), 0700), 0);
    // The locale decides nothing about names: the test machine's UTF-8 one and the bare C locale.
    const char* const locales[] = {"LC_ALL=C.UTF-8", "LC_ALL=C"};

    for (const QByteArray& document : documents) {
        LirvoTest::WritePdf(document.toStdString(),
                            {{{0, 0, 200, 100}, 0, LirvoTest::SolidFill({0, 0, 200, 100}, 1, 0, 0)},
                             {{0, 0, 200, 100}, 0, LirvoTest::SolidFill({0, 0, 200, 100}, 0, 0, 1)}});
        const QByteArray uri = "file://" + document.toPercentEncoding("/");
        for (const QByteArray& argument : {document, uri}) {
            for (const char* locale : locales) {
                SCOPED_TRACE(LirvoTest::Readable(argument) + " with " + locale);
                const std::string output = (folder + "/output.txt").toStdString();
                LirvoProcess lirvo({argument.toStdString()},
                                   {"QT_QPA_PLATFORM=offscreen", locale, "XDG_CONFIG_HOME=" + (folder + "/config").toStdString()},
                                   output);
                ASSERT_TRUE(lirvo.started);

                // Bounded only against a hang; the document is normally open within a fraction of a second.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                bool opened = false;
                while (!opened && lirvo.running() && std::chrono::steady_clock::now() < limit) {
                    opened = LirvoTest::HoldsOpen(lirvo.pid, document);
                    if (!opened)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                ASSERT_TRUE(opened) << "lirvo never opened the document; its output:\n" << ReadFile(output);
                ASSERT_TRUE(lirvo.running());

                const int status = lirvo.terminate();
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
                const std::string text = ReadFile(output);
                for (const char* crash : {"Sanitizer", "runtime error", "Segmentation", "terminate called", "Aborted", "QFATAL"})
                    EXPECT_EQ(text.find(crash), std::string::npos) << text;
            }
        }
    }
}

} // namespace
