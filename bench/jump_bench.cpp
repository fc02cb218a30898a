// Processor time and minor page faults per far jump by the page-number box, and the time from Enter
// to the first sharp page at the destination, in the real window at display scale 1, beside
// `mutool draw` rendering the pages shown at the destinations at the same resolution.
//
//   jump_bench FILE [--jumps N]
//
// The window is shown on the X server named by DISPLAY when it is set (under Xvfb, say), so that it
// pays for painting and for handing its frames to the server as a user's window does; without
// DISPLAY it runs on the offscreen platform.
//
// A long document is wanted (a manual of some 2,400 pages). When FILE has fewer than 2,000 pages, the
// number of copies of it that comes nearest to 2,400 pages is joined with `mutool merge` into a
// temporary folder, and that document is opened instead.
//
// The window opens the document and waits until its pages in view are shown. Then N times (default
// 10) it types a page number into the page-number box and presses Enter, the pages spread evenly from
// page 100 to 94% of the document (some 240 pages apart with ten jumps over 2,400 pages). From the key
// press it measures, as medians over the jumps:
// - first sharp: the wall time until the view has stopped at the destination and the page typed shows
//   a bitmap at the level it is wanted at;
// - ours: the process's processor time (every thread, getrusage) until every visible page shows a
//   bitmap at its wanted level; the render of the neighbours that the pump goes on with afterwards is
//   printed apart (until the pump is idle), and the next jump waits for it.
// and, over all the jumps until the pump is idle, the minor page faults per jump: memory touched for
// the first time, which costs the kernel (and, in a virtual machine, its host) more than drawing an
// ordinary page.
// Every page render the window makes is counted, to tell the destination's pages from the pages the
// view only passed through on its way.
// Then
//   mutool draw -q -F pam -c rgb -r DPI -o /dev/null FILE PAGES
// renders the pages shown at all the destinations in one process (DPI = scale x 72); the median
// processor time of three runs, divided by N, is theirs, and so are the faults of that run. Last
// lines: jump_minor_faults_per_jump=X, jump_first_sharp_ms=X and jump_cpu_ratio_vs_mutool=X.
#include "PeerTool.h"
#include "ProgramWindow.h"
#include "WindowDriver.h"
#include "platform/PageNumberBox.h"
#include "platform/PageScroller.h"
#include "render/MuPdfBaseContext.h"
#include "viewer/RenderPump.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/ScaleLevel.h"
#include "viewer/MainWindow.h"
#include "viewer/MainWindowElements.h"
#include "viewer/PageView.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <mupdf/fitz.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace Lirvo;
using LirvoBench::Fail;
using LirvoBench::Median;
using LirvoBench::OwnCpuSeconds;
using LirvoBench::OwnMinorFaults;
using LirvoBench::ParseFileAndCount;
using LirvoBench::PeakResidentMiB;
using LirvoBench::ProgramWindow;
using LirvoBench::RunPeerTool;
using LirvoBench::Shown;
using LirvoBench::UseXServerWhenSet;
using LirvoBench::VisiblePages;
using LirvoBench::VisiblePagesAtWantedLevel;
using LirvoBench::WaitFor;

namespace {

constexpr int32_t WantedPages = 2400;
constexpr int32_t LongEnough = 2000;

// The page count as MuPDF reads it; 0 when the file does not open.
int32_t CountPages(const std::string& file)
{
    fz_context* context = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!context)
        return 0;
    int32_t count = 0;
    fz_document* document = nullptr;
    fz_var(document);
    fz_try(context)
    {
        fz_register_document_handlers(context);
        document = fz_open_document(context, file.c_str());
        count = fz_count_pages(context, document);
    }
    fz_always(context) fz_drop_document(context, document);
    fz_catch(context) count = 0;
    fz_drop_context(context);
    return count;
}

// Pages rendered by the window since the last take, from whichever worker rendered them.
class RenderLog {
public:
    void add(int32_t index)
    {
        const std::lock_guard lock(mutex);
        pages.push_back(index);
    }
    std::vector<int32_t> take()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(pages, {});
    }

private:
    std::mutex mutex;
    std::vector<int32_t> pages;
};

} // namespace

int main(int argc, char** argv)
{
    const auto [given, jumps] = ParseFileAndCount(argc, argv, "--jumps", 10, "jump_bench FILE [--jumps N]");
    const int32_t givenPages = CountPages(given);
    if (givenPages < 1)
        Fail("the file does not open");

    const int copies = givenPages < LongEnough ? std::max(1, int(std::lround(double(WantedPages) / givenPages))) : 1;
    QTemporaryDir folder;
    std::string file = given;
    if (givenPages < LongEnough) {
        if (!folder.isValid())
            Fail("no temporary folder");
        file = folder.filePath(QStringLiteral("long.pdf")).toStdString();
        std::vector<std::string> merge{"mutool", "merge", "-o", file};
        for (int copy = 0; copy < copies; ++copy)
            merge.push_back(given);
        if (RunPeerTool(merge).seconds < 0)
            Fail("mutool merge failed (is mupdf-tools installed?)");
    }

    const char* const platform = UseXServerWhenSet("1");
    ProgramWindow program(argv, QByteArrayList{"jump_bench"});
    MainWindow& window = program.window();
    PageScroller* scroller = window.elements().PageScroller;
    PageNumberBox* box = window.elements().PageNumberBox;
    RenderLog rendered;
    RenderPump& pump = window.pageView().renderPump();
    pump.setRenderFunction([&rendered, own = pump.renderFunction()](MuPdfClone clone, fz_document* document,
                                                                    int32_t index, const fz_rect& bounds,
                                                                    ScaleLevel level, int32_t rotation,
                                                                    fz_cookie* cookie) {
        rendered.add(index);
        return own(std::move(clone), document, index, bounds, level, rotation, cookie);
    });

    window.OpenFileAsync(QByteArray::fromStdString(file));
    if (!WaitFor([&] { return Shown(window) && VisiblePagesAtWantedLevel(window); }))
        Fail("the document shows no page");
    const auto tab = Shown(window);
    if (tab->pageCount < LongEnough)
        Fail("the document is too short for far jumps");
    const auto pumpIdle = [&] { return !pump.isRunning(); };
    if (!WaitFor(pumpIdle))
        Fail("the first pages never finish");
    rendered.take();

    const int32_t firstTarget = 100, lastTarget = int32_t(tab->pageCount * 0.94);
    std::vector<double> cpu, withNeighbours, firstSharp;
    std::string shownPages;
    int32_t destinationRenders = 0, passedRenders = 0, shownCount = 0;
    long faults = 0;
    ScaleLevel level = 0;
    for (int jump = 0; jump < jumps; ++jump) {
        const int32_t target = jumps == 1 ? firstTarget : firstTarget + (lastTarget - firstTarget) * jump / (jumps - 1);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::number(target));

        QElapsedTimer sinceEnter;
        const double cpuStart = OwnCpuSeconds();
        const long faultsStart = OwnMinorFaults();
        sinceEnter.start();
        QTest::keyClick(box, Qt::Key_Return);
        const auto targetSharp = [&] {
            if (scroller->isAnimating())
                return false;
            const std::vector<int32_t> visible = VisiblePages(window);
            const PageRecord& page = tab->pages[size_t(target - 1)];
            return std::find(visible.begin(), visible.end(), target - 1) != visible.end() && page.hasBitmap
                && page.bitmapScaleLevel == ComputePageScaleLevel(window.pageView(), *tab, target - 1);
        };
        if (!QTest::qWaitFor(targetSharp, 120000))
            Fail("the page jumped to never shows");
        firstSharp.push_back(double(sinceEnter.nsecsElapsed()) / 1e6);
        if (!WaitFor([&] { return VisiblePagesAtWantedLevel(window); }))
            Fail("the pages at the destination never show");
        cpu.push_back((OwnCpuSeconds() - cpuStart) * 1000);
        if (!WaitFor(pumpIdle))
            Fail("the pump never ends");
        withNeighbours.push_back((OwnCpuSeconds() - cpuStart) * 1000);
        faults += OwnMinorFaults() - faultsStart;

        const std::vector<int32_t> visible = VisiblePages(window);
        const int32_t keepFrom = tab->keepFrom, keepTo = tab->keepTo;
        for (const int32_t index : rendered.take())
            ++(index >= keepFrom && index <= keepTo ? destinationRenders : passedRenders);
        for (const int32_t index : visible)
            shownPages += (shownPages.empty() ? "" : ",") + std::to_string(index + 1);
        shownCount += int32_t(visible.size());
        level = tab->pages[size_t(visible.front())].bitmapScaleLevel;
    }

    char dpi[32];
    std::snprintf(dpi, sizeof dpi, "%g", LevelToScale(level) * 72);
    std::vector<double> theirs, theirFaults;
    for (int run = 0; run < 3; ++run) {
        const LirvoBench::Timing timing =
            RunPeerTool({"mutool", "draw", "-q", "-F", "pam", "-c", "rgb", "-r", dpi, "-o", "/dev/null", file, shownPages});
        if (timing.cpuSeconds < 0)
            Fail("mutool draw failed (is mupdf-tools installed?)");
        theirs.push_back(timing.cpuSeconds * 1000 / jumps);
        theirFaults.push_back(double(timing.minorFaults) / jumps);
    }
    const double oursMs = Median(cpu), theirsMs = Median(theirs);
    std::printf("file=%s copies=%d pages=%d jumps=%d shown=%s scale=%g dpi=%s platform=%s\n", given.c_str(),
                copies, tab->pageCount, jumps, shownPages.c_str(), LevelToScale(level), dpi, platform);
    std::printf("lirvo renders per jump: %.1f for the destination and its neighbours, %.1f of pages passed through\n",
                double(destinationRenders) / jumps, double(passedRenders) / jumps);
    std::printf("lirvo cpu_ms_per_jump=%.1f (%.1f with the neighbours' renders) peak_rss_mib=%.0f\n", oursMs,
                Median(withNeighbours), PeakResidentMiB());
    std::printf("mutool cpu_ms_per_jump=%.1f (%.1f pages shown per jump)\n", theirsMs, double(shownCount) / jumps);
    std::printf("jump_minor_faults_per_jump=%.0f (mutool %.0f)\n", double(faults) / jumps, Median(theirFaults));
    std::printf("jump_first_sharp_ms=%.1f\n", Median(firstSharp));
    std::printf("jump_cpu_ratio_vs_mutool=%.3f\n", oursMs / theirsMs);
    return 0;
}
