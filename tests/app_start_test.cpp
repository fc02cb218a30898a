// The real `lirvo` binary meeting the desktop: where no display can be reached it says so in one line
// and ends with code 1 (no abort, no core dump), and on a real X display (Xvfb) a window closed with
// its close button ends the process with 0 — in the sanitizer build too, with nothing reported.
#include "support/ChildProcess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using LirvoTest::ChildResult;
using LirvoTest::RunChild;

namespace {

TEST(AppStart, WithoutADisplayOneLineAndExitCodeOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        std::optional<std::string> display;
    } cases[] = {
        {"no DISPLAY or WAYLAND_DISPLAY", std::nullopt},
        {"a DISPLAY nobody serves", std::string(":93")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult child = RunChild(LIRVO_BINARY, {},
                                           {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", std::nullopt},
                                            {"QT_QPA_PLATFORM", std::nullopt},
                                            {"XDG_CONFIG_HOME", folder.filePath("config").toStdString()}},
                                           folder.path().toStdString());
        EXPECT_EQ(child.exitCode, 1);
        EXPECT_EQ(child.out, "");
        EXPECT_EQ(child.err, "lirvo: no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    }
}

// An X server of the test's own, ended with the test.
class XServer {
public:
    explicit XServer(const std::string& display) : display(display)
    {
        const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1280x900x24", "-nolisten", "tcp", nullptr};
        if (::posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
    }
    ~XServer()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool started() const { return pid > 0; }
    const std::string display;

private:
    pid_t pid = -1;
};

ChildResult Xdotool(const std::vector<std::string>& arguments, const std::string& display, const std::string& folder)
{
    QDir().mkpath(QString::fromStdString(folder));
    return RunChild("/usr/bin/xdotool", arguments, {{"DISPLAY", display}}, folder);
}

TEST(AppStart, TheCloseButtonEndsTheProcessCleanly)
{
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and xdotool";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Declared before the X server, which goes first: should the test fail while the window is open,
    // the window loses its display and the process ends instead of holding the test.
    std::future<ChildResult> lirvo;
    const XServer x(":" + std::to_string(140 + ::getpid() % 50));
    ASSERT_TRUE(x.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    QDir().mkpath(folder.filePath("lirvo"));
    lirvo = std::async(std::launch::async,
                       [display = x.display, config = folder.filePath("config").toStdString(),
                        capture = folder.filePath("lirvo").toStdString()] {
                           return RunChild(LIRVO_BINARY, {},
                                           {{"DISPLAY", display}, {"QT_QPA_PLATFORM", std::nullopt},
                                            {"XDG_CONFIG_HOME", config}},
                                           capture);
                       });
    // The window maps, then its own close button (the top right corner of the frameless window) is
    // clicked as a person clicks it.
    ChildResult found;
    for (int attempt = 0; attempt < 120; ++attempt) {
        found = Xdotool({"search", "--onlyvisible", "--class", "lirvo"}, x.display,
                        folder.filePath("search").toStdString());
        if (found.exitCode == 0 || lirvo.wait_for(std::chrono::milliseconds(250)) == std::future_status::ready)
            break;
    }
    ASSERT_EQ(found.exitCode, 0) << "no window appeared";
    const std::string window = found.out.substr(0, found.out.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const ChildResult geometry =
        Xdotool({"getwindowgeometry", "--shell", window}, x.display, folder.filePath("geometry").toStdString());
    const auto value = [&](const std::string& key) {
        const size_t at = geometry.out.find(key + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.out.substr(at + key.size() + 1));
    };
    const int width = value("WIDTH");
    ASSERT_GT(width, 40) << geometry.out;
    Xdotool({"mousemove", "--window", window, std::to_string(width - 20), "18", "click", "1"}, x.display,
            folder.filePath("click").toStdString());

    ASSERT_EQ(lirvo.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the window did not close";
    const ChildResult result = lirvo.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("LeakSanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
}

} // namespace
