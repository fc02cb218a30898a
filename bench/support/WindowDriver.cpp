/*
 * Helpers that drive the main window from a benchmark: they click its buttons and run the event
 * loop until the page view shows what is wanted. They also set up the display and arguments
 * beforehand and report exits and memory. Shown gives the tab selected in the tab strip. The
 * visible-page checks read that tab through the same render plan and scale level the view uses.
 * ZoomInTo and StepToNextPage click, then wait on those checks, and call Fail, which exits, when a
 * wait times out.
 */
#include "WindowDriver.h"

#include "platform/PageScroller.h"
#include "platform/TabStrip.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderPlan.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"

#include <QAbstractButton>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Lirvo;

namespace LirvoBench {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

std::shared_ptr<PdfTabInfo> Shown(const MainWindow& window)
{
    return window.tabInfo(window.elements().Tabs->selectedItem());
}

std::vector<int32_t> VisiblePages(const MainWindow& window)
{
    std::vector<int32_t> pages;
    const auto tab = Shown(window);
    if (!tab)
        return pages;
    // Only the plan's visible range is kept, inclusive at both ends: firstVisible 2 and
    // lastVisible 4 give {2, 3, 4}.
    const RenderPlanRange range = BuildRenderPlan(window.pageView(), tab->pageCount).range;
    for (int32_t i = range.firstVisible; i <= range.lastVisible; ++i)
        pages.push_back(i);
    return pages;
}

bool VisiblePagesAtWantedLevel(const MainWindow& window)
{
    const auto tab = Shown(window);
    const std::vector<int32_t> pages = VisiblePages(window);
    // No tab, no visible page or a loading window all count as not yet shown.
    if (!tab || pages.empty() || window.isLoading())
        return false;
    for (const int32_t i : pages) {
        const PageRecord& page = tab->pages[size_t(i)];
        // A stale bitmap left at the previous zoom's level fails here until it is rendered again.
        if (!page.hasBitmap || page.bitmapScaleLevel != ComputePageScaleLevel(window.pageView(), *tab, i))
            return false;
    }
    return true;
}

void ZoomInTo(MainWindow& window, float zoom)
{
    PageScroller& scroller = *window.elements().PageScroller;
    // One click per pass, each animation waited out before zoomFactor is read again. The loop
    // stops at the first factor not below zoom.
    while (float(scroller.zoomFactor()) < zoom) {
        window.findChild<QAbstractButton*>(QStringLiteral("ZoomInButton"))->click();
        if (!WaitFor([&] { return !scroller.isAnimating(); }))
            Fail("the zoom animation does not end");
    }
    const auto tab = Shown(window);
    // The wait needs the applied zoom to equal the requested one, as well as every visible page at
    // its wanted level.
    if (!WaitFor([&] { return tab->appliedZoom == tab->requestedZoom && VisiblePagesAtWantedLevel(window); }))
        Fail("the zoomed pages never show");
}

void StepToNextPage(MainWindow& window)
{
    const PageScroller& scroller = *window.elements().PageScroller;
    const auto tab = Shown(window);
    // The wait needs currentPage to pass this value, so a click that does not move the page ends
    // the benchmark at the timeout.
    const int32_t before = tab->currentPage;
    window.findChild<QAbstractButton*>(QStringLiteral("NextPageButton"))->click();
    if (!WaitFor([&] {
            return !scroller.isAnimating() && tab->currentPage > before && VisiblePagesAtWantedLevel(window)
                && !window.pageView().renderPump().isRunning();
        }))
        Fail("a page never shows");
}

void UseOffscreenDisplay(const char* scale)
{
    // Only environment variables are set; Qt reads them when the application object is created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", scale);
}

const char* UseXServerWhenSet(const char* scale)
{
    UseOffscreenDisplay(scale);
    // An unset or empty DISPLAY keeps the offscreen setting made just above. Otherwise only the
    // platform switches to xcb and the scale stays.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return "offscreen";
    qputenv("QT_QPA_PLATFORM", "xcb");
    return "xcb";
}

namespace {

// The arguments of a benchmark: FILE, when `wantsFile`, and --OPTION N, in either order.
FileAndCount ParseArguments(int argc, char** argv, const char* option, int fallback, const char* usage,
                            bool wantsFile)
{
    // Usage errors exit with code 2, while Fail exits with 1.
    const auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "%s: %s\nusage: %s\n", program_invocation_short_name, message.c_str(), usage);
        std::exit(2);
    };
    FileAndCount parsed{{}, fallback};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The option takes the next argument. An option last on the line falls through to
        // "unexpected argument". atoi gives 0 for text, so "--runs x" is refused as not positive.
        if (arg == option && i + 1 < argc) {
            parsed.count = std::atoi(argv[++i]);
            if (parsed.count < 1)
                fail(arg + " wants a positive count");
        } else if (wantsFile && parsed.file.empty() && arg.rfind("--", 0) != 0) {
            parsed.file = arg;
        } else {
            fail("unexpected argument " + arg);
        }
    }
    if (wantsFile && parsed.file.empty())
        fail("no file");
    return parsed;
}

} // namespace

FileAndCount ParseFileAndCount(int argc, char** argv, const char* option, int fallback, const char* usage)
{
    return ParseArguments(argc, argv, option, fallback, usage, true);
}

int ParseCount(int argc, char** argv, const char* option, int fallback, const char* usage)
{
    return ParseArguments(argc, argv, option, fallback, usage, false).count;
}

void Fail(const char* message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message);
    std::exit(1);
}

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // This is the peak resident size, which never falls as memory is freed: 524288 KiB gives 512
    // MiB.
    return double(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

} // namespace LirvoBench
