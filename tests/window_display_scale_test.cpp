// Page bitmaps follow the display scale: the same window started at scale 1 and at scale 2 (Qt's
// QT_SCALE_FACTOR, which must be set before the application starts, hence a child process for each)
// renders its first page twice as wide in pixels at 2.
#include "support/ChildProcess.h"
#include "support/WindowProbe.h"

#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <regex>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

constexpr const char* ProbeVariable = "LIRVO_DISPLAY_SCALE_PROBE";

// Runs only as the child of the test below: prints the display scale and the first page's bitmap width.
TEST(WindowDisplayScaleProbe, PrintFirstPageBitmapWidth)
{
    const char* document = std::getenv(ProbeVariable);
    if (!document)
        GTEST_SKIP() << "runs only as a child of WindowDisplayScale";
    const auto window = StartWindow(QString::fromLocal8Bit(document));
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 1) && VisiblePagesShown(*window); }));
    // The re-render for the scale found when the view was first shown settles 200 ms later.
    QTest::qWait(400);
    ASSERT_TRUE(WaitFor([&] { return VisiblePagesSettled(*window) && VisiblePagesShown(*window); }));
    std::cout << "scale=" << window->windowHandle()->devicePixelRatio()
              << " width=" << ShownTab(*window)->pages[0].bitmap->width() << std::endl;
}

TEST(WindowDisplayScale, PageBitmapsAreTwiceAsWideAtTwiceTheScale)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("page.pdf"));
    WritePagesPdf(QFile::encodeName(path).toStdString(), {Qt::darkGreen}, {0, 0, 300, 400});

    const auto probe = [&](const char* scale) {
        const ChildResult child = RunChild("/proc/self/exe", {"probe", "--gtest_filter=WindowDisplayScaleProbe.*"},
                                           {{ProbeVariable, QFile::encodeName(path).toStdString()},
                                            {"QT_SCALE_FACTOR", std::string(scale)},
                                            {"QT_QPA_PLATFORM", std::string("offscreen")}},
                                           folder.path().toStdString());
        EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
        std::smatch match;
        const std::regex line(R"(scale=([0-9.]+) width=([0-9]+))");
        EXPECT_TRUE(std::regex_search(child.out, match, line)) << child.out;
        return match.size() == 3 ? std::make_pair(std::stod(match[1]), std::stoi(match[2])) : std::make_pair(0.0, 0);
    };
    const auto [scaleAt1, widthAt1] = probe("1");
    const auto [scaleAt2, widthAt2] = probe("2");
    EXPECT_EQ(scaleAt1, 1.0);
    EXPECT_EQ(scaleAt2, 2.0);
    ASSERT_GT(widthAt1, 0);
    EXPECT_NEAR(widthAt2, 2 * widthAt1, 2) << "at 1: " << widthAt1 << " px, at 2: " << widthAt2 << " px";
}

} // namespace
