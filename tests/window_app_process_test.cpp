// The real `lirvo` executable started as the desktop would start it, on the offscreen platform: the
// document named by the command line or by a file:// URI gets opened, and the process ends cleanly
// on SIGTERM without crash or sanitizer output.
#include "support/PdfFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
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

// Whether process `pid` holds a descriptor on `path` (MuPDF keeps an open document's file open).
bool HoldsOpen(pid_t pid, const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

class LirvoProcess {
public:
    LirvoProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                 const std::string& errPath)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0)
                environment.push_back(entry);
        }
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{kLirvo};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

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
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir(folder.path()).mkdir("config");
    const QString document = QDir(folder.path()).filePath("start document.pdf");
    LirvoTest::WritePdf(QFile::encodeName(document).toStdString(),
                        {{{0, 0, 200, 100}, 0, LirvoTest::SolidFill({0, 0, 200, 100}, 1, 0, 0)},
                         {{0, 0, 200, 100}, 0, LirvoTest::SolidFill({0, 0, 200, 100}, 0, 0, 1)}});

    const std::string uri = QUrl::fromLocalFile(document).toString(QUrl::FullyEncoded).toStdString();
    for (const std::string& argument : {QFile::encodeName(document).toStdString(), uri}) {
        SCOPED_TRACE(argument);
        const std::string output = QDir(folder.path()).filePath("output.txt").toStdString();
        LirvoProcess lirvo({argument},
                           {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + QDir(folder.path()).filePath("config").toStdString()},
                           output);
        ASSERT_TRUE(lirvo.started);

        // Bounded only against a hang; the document is normally open within a fraction of a second.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool opened = false;
        while (!opened && lirvo.running() && std::chrono::steady_clock::now() < limit) {
            opened = HoldsOpen(lirvo.pid, document);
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

} // namespace
