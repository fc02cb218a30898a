// Peak resident memory of the real window reading a long document zoomed in on a dense display:
// offscreen at display scale 2, the zoom buttons pressed up to 3.0, then the next-page button pressed
// page after page, each time until the pages in view show at the level they are wanted at.
//
//   zoom_memory_bench FILE [--pages N]      (N pages travelled, default 100)
//
// The last line is peak_rss_ratio_vs_bound=X, against the program's memory bound (MemoryBound): at
// most 1 within it.
#include "ProgramWindow.h"
#include "WindowDriver.h"
#include "platform/PageScroller.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QElapsedTimer>


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Lirvo;
using LirvoBench::Fail;
using LirvoBench::ParseFileAndCount;
using LirvoBench::ProgramWindow;
using LirvoBench::PeakResidentMiB;
using LirvoBench::Shown;
using LirvoBench::StepToNextPage;
using LirvoBench::UseOffscreenDisplay;
using LirvoBench::ViewerMemoryBoundMiB;
using LirvoBench::VisiblePagesAtWantedLevel;
using LirvoBench::WaitFor;
using LirvoBench::ZoomInTo;

int main(int argc, char** argv)
{
    const auto [file, travel] =
        ParseFileAndCount(argc, argv, "--pages", 100, "zoom_memory_bench FILE [--pages N]");
    UseOffscreenDisplay("2");
    ProgramWindow program(argv, QByteArrayList{"zoom_memory_bench", QByteArray::fromStdString(file)});
    MainWindow& window = program.window();
    PageScroller& scroller = *window.elements().PageScroller;

    if (!WaitFor([&] { return Shown(window) && VisiblePagesAtWantedLevel(window); }))
        Fail("the document shows no page");
    const auto tab = Shown(window);
    const double openedMiB = PeakResidentMiB();
    ZoomInTo(window, 3.0f);

    QElapsedTimer clock;
    clock.start();
    const int32_t firstPage = tab->currentPage;
    while (tab->currentPage < firstPage + travel && tab->currentPage < tab->pageCount)
        StepToNextPage(window);
    const double peakMiB = PeakResidentMiB();
    std::printf("file=%s pages=%d zoom=%.3f display_scale=%g pages_travelled=%d seconds=%.1f\n", file.c_str(),
                tab->pageCount, scroller.zoomFactor(), window.devicePixelRatioF(), tab->currentPage - firstPage,
                double(clock.elapsed()) / 1000.0);
    std::printf("peak_rss_after_open_mib=%.0f peak_rss_mib=%.0f bound_mib=%.0f\n", openedMiB, peakMiB,
                ViewerMemoryBoundMiB);
    std::printf("peak_rss_ratio_vs_bound=%.3f\n", peakMiB / ViewerMemoryBoundMiB);
    return 0;
}
