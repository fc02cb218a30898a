// Time from the last of five zoom-in steps to every visible page shown at the new zoom's level, in
// the real window on the offscreen platform at display scale 2, beside `mutool draw` rendering the
// same pages at that resolution in one process.
//
//   zoom_bench FILE [--runs N]
//
// Each run opens FILE in a new tab, waits until its pages in view are shown, presses the zoom-in
// button five times (each step's animation ends before the next press), and measures from the last
// press until the zoom is committed and every visible page shows a bitmap at the level it is wanted
// at now: the step's animation and the 200 ms settling interval after it are part of that time. Then
//   mutool draw -q -F pam -c rgb -r DPI -o /dev/null FILE PAGES
// renders those pages at that level's resolution (DPI = scale x 72) in one process. Medians of the
// runs are printed; last line: zoom_settle_ratio_vs_mutool=X.
#include "PeerTool.h"
#include "ProgramWindow.h"
#include "WindowDriver.h"
#include "platform/PageScroller.h"
#include "platform/TabItem.h"
#include "platform/TabStrip.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderPlan.h"
#include "render/ScaleLevel.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Lirvo;
using LirvoBench::Median;
using LirvoBench::Fail;
using LirvoBench::ParseFileAndCount;
using LirvoBench::ProgramWindow;
using LirvoBench::RunPeerTool;
using LirvoBench::UseOffscreenDisplay;
using LirvoBench::Shown;
using LirvoBench::VisiblePages;
using LirvoBench::VisiblePagesAtWantedLevel;
using LirvoBench::WaitFor;

int main(int argc, char** argv)
{
    const auto [file, runs] = ParseFileAndCount(argc, argv, "--runs", 5, "zoom_bench FILE [--runs N]");
    UseOffscreenDisplay("2");
    ProgramWindow program(argv, QByteArrayList{"zoom_bench"});
    MainWindow& window = program.window();
    QAbstractButton* zoomIn = window.findChild<QAbstractButton*>(QStringLiteral("ZoomInButton"));

    std::vector<double> ours, animation, theirs;
    std::string pagesArgument;
    double scale = 0;
    for (int run = 0; run < runs; ++run) {
        window.OpenFileAsync(QByteArray::fromStdString(file));
        if (!WaitFor([&] { return Shown(window) && VisiblePagesAtWantedLevel(window); }))
            Fail("the document shows no page");
        QElapsedTimer sinceLastStep;
        for (int step = 0; step < 5; ++step) {
            if (step > 0 && !WaitFor([&] { return !window.elements().PageScroller->isAnimating(); }))
                Fail("the zoom animation does not end");
            zoomIn->click();
            sinceLastStep.start();
        }
        const auto tab = Shown(window);
        if (!WaitFor([&] { return !window.elements().PageScroller->isAnimating(); }))
            Fail("the zoom animation does not end");
        animation.push_back(double(sinceLastStep.nsecsElapsed()) / 1e6);
        if (!WaitFor([&] {
                return tab->appliedZoom == tab->requestedZoom && tab->appliedZoom > 1.0
                    && VisiblePagesAtWantedLevel(window);
            }))
            Fail("the zoomed pages never show");
        ours.push_back(double(sinceLastStep.nsecsElapsed()) / 1e6);

        const std::vector<int32_t> pages = VisiblePages(window);
        pagesArgument.clear();
        for (const int32_t i : pages)
            pagesArgument += (pagesArgument.empty() ? "" : ",") + std::to_string(i + 1);
        scale = LevelToScale(tab->pages[size_t(pages.front())].bitmapScaleLevel);
        char dpi[32];
        std::snprintf(dpi, sizeof dpi, "%g", scale * 72);
        const double ms = RunPeerTool({"mutool", "draw", "-q", "-F", "pam", "-c", "rgb", "-r", dpi, "-o", "/dev/null",
                                       file, pagesArgument})
                              .seconds
            * 1000;
        if (ms < 0)
            Fail("mutool draw failed (is mupdf-tools installed?)");
        theirs.push_back(ms);
    }
    const double oursMedian = Median(ours), theirsMedian = Median(theirs);
    std::printf("file=%s runs=%d zoom=%.4f scale=%g pages=%s\n", file.c_str(), runs,
                window.elements().PageScroller->zoomFactor(), scale, pagesArgument.c_str());
    std::printf("lirvo last_step_to_sharp_pages_ms=%.1f (of which the zoom animation %.1f, then 200 ms of settling)\n",
                oursMedian, Median(animation));
    std::printf("mutool draw_same_pages_ms=%.1f\n", theirsMedian);
    std::printf("zoom_settle_ratio_vs_mutool=%.3f\n", oursMedian / theirsMedian);
    return 0;
}
