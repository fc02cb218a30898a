// Time from process start to the first visible page on screen, for the real window started with a
// document, beside `mutool draw` opening the same file and rendering its first page at the
// resolution the window renders that page at.
//
//   open_bench FILE [--runs N]
//
// Each run starts this program again as a child ("--child FILE") on the offscreen platform. The
// child builds the real main window as the application does, with FILE as its command-line document,
// and polls the page elements from a timer: it reports the moment the first visible page holds an
// applied bitmap and the moment every visible page does, with the scale page 1 was rendered at. Times
// are taken on the monotonic clock, which parent and child share, from just before the child is
// spawned. The median of the runs is printed for both, then the same for
//   mutool draw -q -F pam -c rgba -r DPI -o /dev/null FILE 1
// (process start, open, render of page 1), DPI being that scale times 72. The moment the window was
// shown (its document not loaded yet) is printed too, to tell start-up from loading. Last line:
// first_page_ratio_vs_mutool=X (our first visible page over mutool's whole run).
#include "PeerTool.h"
#include "WindowDriver.h"
#include "ProgramWindow.h"
#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/TabItem.h"
#include "platform/TabStrip.h"
#include "render/PageScaleLevel.h"
#include "render/PdfTabInfo.h"
#include "render/RenderPlan.h"
#include "render/ScaleLevel.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Lirvo;
using LirvoBench::Fail;
using LirvoBench::Median;
using LirvoBench::ParseFileAndCount;
using LirvoBench::ProgramWindow;
using LirvoBench::RunPeerTool;

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// ---- child: the real window, observed from outside the viewer code ----

int RunChild(char** argv, const char* file)
{
    auto program = std::make_unique<ProgramWindow>(argv, QByteArrayList{"lirvo", file});
    MainWindow* const window = &program->window();
    const int64_t shownNs = NowNs();

    int64_t firstNs = 0;
    int visibleCount = 0;
    double scale = 0;
    QSize bitmapSize;
    int exitCode = 1;
    const int64_t startNs = NowNs();

    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const TabItem* item = window->elements().Tabs->selectedItem();
        const std::shared_ptr<PdfTabInfo> tab = window->tabInfo(const_cast<TabItem*>(item));
        if (NowNs() - startNs > int64_t(120) * 1000000000) {
            std::fprintf(stderr, "open_bench child: no page after two minutes\n");
            QApplication::exit(1);
            return;
        }
        if (!tab || tab->pages.empty())
            return;
        const RenderPlan plan = BuildRenderPlan(window->pageView(), tab->pageCount);
        std::vector<int32_t> visible;
        for (const RenderRequest& request : plan.requests) {
            if (request.priority == 0)
                visible.push_back(request.pageIndex);
        }
        if (visible.empty())
            return;
        const auto shows = [&](int32_t index) {
            const PageElement* element = window->elements().PageRepeater->tryGetElement(index);
            return element && element->bitmap();
        };
        if (!firstNs && shows(visible.front())) {
            firstNs = NowNs();
            const PageElement* element = window->elements().PageRepeater->tryGetElement(visible.front());
            bitmapSize = element->bitmap()->size();
            scale = LevelToScale(ComputePageScaleLevel(window->pageView(), *tab, visible.front()));
        }
        if (firstNs && std::all_of(visible.begin(), visible.end(), shows)) {
            std::printf("shown_ns=%lld first_ns=%lld all_ns=%lld scale=%.17g visible=%zu first_page=%d bitmap=%dx%d\n",
                        static_cast<long long>(shownNs), static_cast<long long>(firstNs), static_cast<long long>(NowNs()), scale, visible.size(),
                        visible.front() + 1, bitmapSize.width(), bitmapSize.height());
            std::fflush(stdout);
            visibleCount = int(visible.size());
            exitCode = 0;
            QApplication::exit(0);
        }
    });
    poll.start();
    const int result = QApplication::exec();
    program.reset();
    return visibleCount > 0 ? exitCode : std::max(result, 1);
}

// ---- parent ----

struct ChildRun {
    double shownMs = -1, firstMs = -1, allMs = -1, scale = 0;
    int visible = 0, firstPage = 0, width = 0, height = 0;
};

ChildRun RunWindow(const std::string& self, const std::string& file)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>("--child"),
                            const_cast<char*>(file.c_str()), nullptr};
    const int64_t startNs = NowNs();
    pid_t child = 0;
    const int error = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    long long shownNs = 0, firstNs = 0, allNs = 0;
    ChildRun run;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
        || std::sscanf(text.c_str(), "shown_ns=%lld first_ns=%lld all_ns=%lld scale=%lf visible=%d first_page=%d bitmap=%dx%d",
                       &shownNs, &firstNs, &allNs, &run.scale, &run.visible, &run.firstPage, &run.width, &run.height)
               != 8)
        return {};
    run.shownMs = double(shownNs - startNs) / 1e6;
    run.firstMs = double(firstNs - startNs) / 1e6;
    run.allMs = double(allNs - startNs) / 1e6;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argv, argv[2]);

    auto [file, runs] = ParseFileAndCount(argc, argv, "--runs", 5, "open_bench FILE [--runs N]");
    if (file.front() != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            Fail("no current directory");
        file = std::string(cwd) + "/" + file;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        Fail("cannot find this executable");
    self[length] = '\0';
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // One untimed round first, so both find the file and their own code in the page cache; it also
    // tells the scale the window renders page 1 at.
    const ChildRun warm = RunWindow(self, file);
    if (warm.firstMs < 0)
        Fail("the window showed no page (can MuPDF open the file?)");
    if (warm.firstPage != 1)
        Fail("the first visible page is not page 1");
    char dpi[32];
    std::snprintf(dpi, sizeof dpi, "%g", warm.scale * 72);
    const std::vector<std::string> mutool{"mutool", "draw", "-q", "-F", "pam", "-c", "rgba", "-r", dpi,
                                          "-o", "/dev/null", file, "1"};
    if (RunPeerTool(mutool).seconds * 1000 < 0)
        Fail("mutool draw failed (is mupdf-tools installed?)");

    // Interleaved, so a change in the machine's load touches both alike.
    std::vector<double> shown, first, all, theirs;
    for (int run = 0; run < runs; ++run) {
        const ChildRun ours = RunWindow(self, file);
        if (ours.firstMs < 0)
            Fail("a window run failed");
        shown.push_back(ours.shownMs);
        first.push_back(ours.firstMs);
        all.push_back(ours.allMs);
        const double ms = RunPeerTool(mutool).seconds * 1000;
        if (ms < 0)
            Fail("a mutool run failed");
        theirs.push_back(ms);
    }
    const double firstMedian = Median(first), allMedian = Median(all), mutoolMedian = Median(theirs);
    std::printf("file=%s runs=%d page1_scale=%g dpi=%s page1_bitmap=%dx%d visible_pages=%d\n", file.c_str(), runs,
                warm.scale, dpi, warm.width, warm.height, warm.visible);
    // window_shown_ms: the window built and shown, its document not yet loaded (for reading the result).
    std::printf("lirvo window_shown_ms=%.1f first_visible_page_ms=%.1f all_visible_pages_ms=%.1f\n", Median(shown),
                firstMedian, allMedian);
    std::printf("mutool draw_page1_ms=%.1f\n", mutoolMedian);
    std::printf("first_page_ratio_vs_mutool=%.3f\n", firstMedian / mutoolMedian);
    return 0;
}
