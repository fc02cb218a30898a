// Renders pages of a file through RenderPageIntoPooledImage, one page at a time, and times it
// against mutool draw (raw PAM output) and pdftoppm at the same resolution. Each tool opens the file
// and renders the pages; every run is timed whole and the median of the runs is reported.
//
//   render_bench FILE [--pages A-B] [--scale S] [--runs N] [--amortised]
//
// Prints one line per tool, then last "ratio_vs_mutool=X ratio_vs_pdftoppm=Y" (our median over theirs).
//
// --amortised renders 200 pages, pages A-B (default: all of them) cycled, in this process against one
// `mutool draw -c rgb` process over the same pages: an opaque target like ours, and a process start
// shared by many pages as a viewer's is. Last line: "amortised_ratio_vs_mutool=X".
#include "PeerTool.h"
#include "render/FreedHeapMemory.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageImagePool.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/RenderGeometry.h"
#include "render/ScaleLevel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Lirvo;
using LirvoBench::OwnCpuSeconds;
using LirvoBench::RunPeerTool;
using LirvoBench::Timing;

namespace {

using Clock = std::chrono::steady_clock;

// Pages rendered by the amortised mode.
constexpr int AmortisedPageCount = 200;

struct Options {
    std::string file;
    int first = 1, last = 10;
    bool pagesGiven = false;
    double scale = 1.5;
    int runs = 5;
    bool amortised = false;
};

[[noreturn]] void Usage(const char* message)
{
    std::fprintf(stderr, "render_bench: %s\nusage: render_bench FILE [--pages A-B] [--scale S] [--runs N] [--amortised]\n",
                 message);
    std::exit(2);
}

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pages" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d-%d", &options.first, &options.last) != 2 || options.first < 1
                || options.last < options.first)
                Usage("--pages wants A-B with 1 <= A <= B");
            options.pagesGiven = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            options.scale = std::strtod(argv[++i], nullptr);
            if (!(options.scale > 0))
                Usage("--scale wants a positive number");
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::atoi(argv[++i]);
            if (options.runs < 5)
                Usage("--runs wants at least 5");
        } else if (arg == "--amortised") {
            options.amortised = true;
        } else if (options.file.empty() && arg.rfind("--", 0) != 0) {
            options.file = arg;
        } else {
            Usage(("unexpected argument " + arg).c_str());
        }
    }
    if (options.file.empty())
        Usage("no file");
    return options;
}

// Opens the document with a fresh base context; null when it cannot be opened.
fz_document* Open(fz_context* context, const std::string& path)
{
    fz_document* volatile document = nullptr;
    fz_try(context) {
        document = fz_open_document(context, path.c_str());
    }
    fz_catch(context) {
    }
    return document;
}

struct OurRun {
    Timing timing;
    int rendered = 0, failed = 0;
    double pixels = 0;
};

// The pages of a run, from 1, in the order they are rendered, and the same as mutool's page list.
struct PageSequence {
    std::vector<int> pages;
    std::string argument;
};

// Pages first..last, over and over until `count` pages.
PageSequence Cycle(int first, int last, int count)
{
    PageSequence sequence;
    while (int(sequence.pages.size()) < count) {
        const int end = std::min(last, first + count - int(sequence.pages.size()) - 1);
        for (int page = first; page <= end; ++page)
            sequence.pages.push_back(page);
        sequence.argument += (sequence.argument.empty() ? "" : ",") + std::to_string(first) + "-" + std::to_string(end);
    }
    return sequence;
}

// The viewer's path: open with the base context, read the bounds with a clone, then render page
// by page, each with a clone made on this thread and handed to the render, into an image over the
// memory of the page before, as the render pump draws over that of bitmaps let go.
OurRun RunOurs(const Options& options, const std::vector<int>& pages, ScaleLevel level)
{
    OurRun run;
    const double cpuStart = OwnCpuSeconds();
    const auto start = Clock::now();
    {
        MuPdfBaseContext mu;
        if (!mu)
            Usage("no MuPDF context");
        fz_document* document = Open(mu.context(), options.file);
        if (!document)
            Usage("cannot open the file");
        const std::shared_ptr<PageImagePool> pool = PageImagePool::Create();
        std::optional<std::vector<fz_rect>> bounds;
        {
            MuPdfClone clone = CloneContext(mu.context());
            bounds = LoadPageBounds(clone.get(), document, *std::max_element(pages.begin(), pages.end()));
        }
        for (const int page : pages) {
            const fz_rect box = bounds ? (*bounds)[page - 1] : fz_rect{};
            const QImage image = RenderPageIntoPooledImage(CloneContext(mu.context()), document, page - 1, box,
                                                           level, 0, nullptr, *pool);
            if (image.isNull()) {
                ++run.failed;
            } else {
                ++run.rendered;
                run.pixels += double(image.width()) * image.height();
            }
        }
        fz_drop_document(mu.context(), document);
    }
    run.timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.timing.cpuSeconds = OwnCpuSeconds() - cpuStart;
    return run;
}

double Median(const std::vector<Timing>& timings, double Timing::*field)
{
    std::vector<double> values;
    for (const Timing& t : timings)
        values.push_back(t.*field);
    return LirvoBench::Median(std::move(values));
}

// The amortised mode: the pages in this process against one mutool process over the same pages.
int RunAmortised(const Options& options, const PageSequence& sequence, ScaleLevel level, const char* dpi)
{
    const std::vector<std::string> mutool{"mutool", "draw", "-q", "-F", "pam", "-c", "rgb", "-r", dpi,
                                          "-o", "/dev/null", options.file, sequence.argument};
    const OurRun warm = RunOurs(options, sequence.pages, level);
    if (RunPeerTool(mutool).seconds < 0)
        Usage("mutool draw failed (is mupdf-tools installed?)");
    std::vector<Timing> ours, theirs;
    for (int run = 0; run < options.runs; ++run) {
        ours.push_back(RunOurs(options, sequence.pages, level).timing);
        theirs.push_back(RunPeerTool(mutool));
    }
    const double oursMedian = Median(ours, &Timing::seconds);
    const double mutoolMedian = Median(theirs, &Timing::seconds);
    std::printf("file=%s pages=%s scale=%g dpi=%s runs=%d rendered=%d failed=%d megapixels=%.1f\n",
                options.file.c_str(), sequence.argument.c_str(), LevelToScale(level), dpi, options.runs,
                warm.rendered, warm.failed, warm.pixels / 1e6);
    std::printf("lirvo median_ms=%.1f cpu_median_ms=%.1f\n", oursMedian * 1000, Median(ours, &Timing::cpuSeconds) * 1000);
    std::printf("mutool median_ms=%.1f cpu_median_ms=%.1f\n", mutoolMedian * 1000,
                Median(theirs, &Timing::cpuSeconds) * 1000);
    std::printf("amortised_ratio_vs_mutool=%.3f\n", oursMedian / mutoolMedian);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    MapLargeHeapBlocksApart(); // as the program does, before any thread starts

    // The page range and the scale every tool uses: the level of the asked scale, lowered (for all
    // tools alike) when a page would exceed the bitmap limits at it.
    int first = options.first, last = options.last;
    if (options.amortised && !options.pagesGiven)
        last = std::numeric_limits<int>::max();
    ScaleLevel level = ScaleToLevel(options.scale);
    if (level <= 0)
        Usage("the scale has no level");
    {
        MuPdfBaseContext mu;
        fz_document* document = Open(mu.context(), options.file);
        if (!document)
            Usage("cannot open the file");
        const int count = CountPages(mu.context(), document).value_or(0);
        last = std::min(last, count);
        if (options.amortised)
            last = std::min(last, first + AmortisedPageCount - 1); // no more pages than are rendered
        if (first > last)
            Usage("no pages in that range");
        const auto bounds = LoadPageBounds(mu.context(), document, last);
        if (bounds) {
            for (int page = first; page <= last; ++page) {
                const ScaleLevel fitting = FindFittingScaleLevel((*bounds)[page - 1], 0, options.scale);
                if (fitting > 0 && fitting < level) {
                    std::printf("note: page %d fits only at scale %g\n", page, LevelToScale(fitting));
                    level = fitting;
                }
            }
        }
        fz_drop_document(mu.context(), document);
    }
    const double scale = LevelToScale(level);
    char dpi[32], from[16], to[16];
    std::snprintf(dpi, sizeof dpi, "%g", 72 * scale);
    std::snprintf(from, sizeof from, "%d", first);
    std::snprintf(to, sizeof to, "%d", last);
    if (options.amortised)
        return RunAmortised(options, Cycle(first, last, AmortisedPageCount), level, dpi);
    const PageSequence sequence = Cycle(first, last, last - first + 1);

    const std::vector<std::string> mutool{"mutool", "draw", "-q", "-F", "pam", "-c", "rgba", "-r", dpi,
                                          "-o", "/dev/null", options.file, sequence.argument};
    const std::vector<std::string> pdftoppm{"pdftoppm", "-r", dpi, "-f", from, "-l", to, options.file};

    // One untimed round first, so every tool finds the file and its own code in the page cache.
    const OurRun warm = RunOurs(options, sequence.pages, level);
    if (RunPeerTool(mutool).seconds < 0)
        Usage("mutool draw failed (is mupdf-tools installed?)");
    if (RunPeerTool(pdftoppm).seconds < 0)
        Usage("pdftoppm failed (is poppler-utils installed?)");

    // Interleaved, so a change in the machine's load touches every tool alike.
    std::vector<Timing> ours, theirsMutool, theirsPdftoppm;
    for (int run = 0; run < options.runs; ++run) {
        ours.push_back(RunOurs(options, sequence.pages, level).timing);
        theirsMutool.push_back(RunPeerTool(mutool));
        theirsPdftoppm.push_back(RunPeerTool(pdftoppm));
    }
    const double oursMedian = Median(ours, &Timing::seconds);
    const double mutoolMedian = Median(theirsMutool, &Timing::seconds);
    const double pdftoppmMedian = Median(theirsPdftoppm, &Timing::seconds);

    std::printf("file=%s pages=%d-%d scale=%g dpi=%s runs=%d rendered=%d failed=%d megapixels=%.1f\n",
                options.file.c_str(), first, last, scale, dpi, options.runs, warm.rendered, warm.failed,
                warm.pixels / 1e6);
    // The processor-time medians are for reading the result on a busy machine; the ratios use wall time.
    std::printf("lirvo median_ms=%.1f cpu_median_ms=%.1f\n", oursMedian * 1000, Median(ours, &Timing::cpuSeconds) * 1000);
    std::printf("mutool median_ms=%.1f cpu_median_ms=%.1f\n", mutoolMedian * 1000,
                Median(theirsMutool, &Timing::cpuSeconds) * 1000);
    std::printf("pdftoppm median_ms=%.1f cpu_median_ms=%.1f\n", pdftoppmMedian * 1000,
                Median(theirsPdftoppm, &Timing::cpuSeconds) * 1000);
    std::printf("ratio_vs_mutool=%.3f ratio_vs_pdftoppm=%.3f\n", oursMedian / mutoolMedian,
                oursMedian / pdftoppmMedian);
    return 0;
}
