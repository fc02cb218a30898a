// Processor time and minor page faults per page travelled while the real window scrolls through a
// document by mouse wheel, at display scale 1, beside `mutool draw` rendering the same pages at the
// same resolution. The window is shown on the X server named by DISPLAY when it is set (under Xvfb,
// say), so that it pays for painting as a user's window does; without DISPLAY it runs on the
// offscreen platform.
//
//   scroll_bench FILE [--pages N]
//
// The window opens FILE and waits until its pages in view are shown. Then it sends one wheel notch
// at a time to the page scroller's viewport, as a mouse wheel does, lets the window repaint and waits
// until every visible page shows a bitmap at the level it is wanted at, until the first visible page
// is N pages (default 50) further on. The process's processor time and minor page faults (memory
// touched for the first time) over that travel (every thread, getrusage), divided by N, are ours. Then
//   mutool draw -q -F pam -c rgb -r DPI -o /dev/null FILE A-B
// renders those N pages at the resolution of the window's bitmaps (DPI = scale x 72); the median
// processor time of three runs, divided by N, is theirs, and so are the faults of that run. Last
// lines: scroll_minor_faults_per_page=X and scroll_cpu_ratio_vs_mutool=X.
#include "PeerTool.h"
#include "ProgramWindow.h"
#include "WindowDriver.h"
#include "platform/PageScroller.h"
#include "render/PdfTabInfo.h"
#include "render/ScaleLevel.h"
#include "viewer/MainWindow.h"
#include "viewer/MainWindowElements.h"

#include <QApplication>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Lirvo;
using LirvoBench::Median;
using LirvoBench::Fail;
using LirvoBench::OwnCpuSeconds;
using LirvoBench::OwnMinorFaults;
using LirvoBench::ParseFileAndCount;
using LirvoBench::ProgramWindow;
using LirvoBench::RunPeerTool;
using LirvoBench::Shown;
using LirvoBench::UseXServerWhenSet;
using LirvoBench::VisiblePages;
using LirvoBench::VisiblePagesAtWantedLevel;
using LirvoBench::WaitFor;

namespace {

// One notch of a mouse wheel down, in the middle of the viewport.
void SendWheelNotch(QWidget* viewport)
{
    const QPointF position = QRectF(viewport->rect()).center();
    QWheelEvent wheel(position, viewport->mapToGlobal(position), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
    QApplication::sendEvent(viewport, &wheel);
}

} // namespace

int main(int argc, char** argv)
{
    const auto [file, pages] = ParseFileAndCount(argc, argv, "--pages", 50, "scroll_bench FILE [--pages N]");
    const char* const platform = UseXServerWhenSet("1");
    ProgramWindow program(argv, QByteArrayList{"scroll_bench"});
    MainWindow& window = program.window();
    PageScroller* scroller = window.elements().PageScroller;

    window.OpenFileAsync(QByteArray::fromStdString(file));
    if (!WaitFor([&] { return Shown(window) && VisiblePagesAtWantedLevel(window); }))
        Fail("the document shows no page");
    const auto tab = Shown(window);
    const int32_t first = VisiblePages(window).front();
    if (first + pages + int32_t(VisiblePages(window).size()) > tab->pageCount)
        Fail("the document is too short for that many pages");
    const ScaleLevel level = tab->pages[size_t(first)].bitmapScaleLevel;

    int notches = 0;
    const double cpuStart = OwnCpuSeconds();
    const long faultsStart = OwnMinorFaults();
    while (VisiblePages(window).front() < first + pages) {
        const double offset = scroller->verticalOffset();
        SendWheelNotch(scroller->viewport());
        QCoreApplication::processEvents(); // the repaint the notch asked for
        if (!WaitFor([&] { return VisiblePagesAtWantedLevel(window); }))
            Fail("the pages in view never show");
        if (scroller->verticalOffset() <= offset)
            Fail("the wheel does not scroll");
        ++notches;
    }
    const double oursMs = (OwnCpuSeconds() - cpuStart) * 1000 / pages;
    const double oursFaults = double(OwnMinorFaults() - faultsStart) / pages;

    char dpi[32], range[40];
    std::snprintf(dpi, sizeof dpi, "%g", LevelToScale(level) * 72);
    std::snprintf(range, sizeof range, "%d-%d", first + 1, first + pages);
    std::vector<double> theirs, theirFaults;
    for (int run = 0; run < 3; ++run) {
        const LirvoBench::Timing timing =
            RunPeerTool({"mutool", "draw", "-q", "-F", "pam", "-c", "rgb", "-r", dpi, "-o", "/dev/null", file, range});
        if (timing.cpuSeconds < 0)
            Fail("mutool draw failed (is mupdf-tools installed?)");
        theirs.push_back(timing.cpuSeconds * 1000 / pages);
        theirFaults.push_back(double(timing.minorFaults) / pages);
    }
    const double theirsMs = Median(theirs);
    std::printf("file=%s pages=%s notches=%d scale=%g dpi=%s platform=%s\n", file.c_str(), range, notches,
                LevelToScale(level), dpi, platform);
    std::printf("lirvo cpu_ms_per_page=%.1f\n", oursMs);
    std::printf("mutool cpu_ms_per_page=%.1f\n", theirsMs);
    std::printf("scroll_minor_faults_per_page=%.0f (mutool %.0f)\n", oursFaults, Median(theirFaults));
    std::printf("scroll_cpu_ratio_vs_mutool=%.3f\n", oursMs / theirsMs);
    return 0;
}
