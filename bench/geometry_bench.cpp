// Times reading a document's page geometry as the viewer does it (a base context, the open, a clone,
// CountPages and LoadPageBounds of every page) against `mutool pages FILE`, which opens the file and
// prints every page's boxes and rotation. Every run starts afresh: our run makes its own base context
// and opens the file again, mutool's is its whole process with its output sent to /dev/null.
//
//   geometry_bench FILE [--runs N]
//
// Last line: geometry_ratio_vs_mutool=X (our median over mutool's).
#include "PeerTool.h"
#include "WindowDriver.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Lirvo;
using LirvoBench::Fail;
using LirvoBench::Median;
using LirvoBench::ParseFileAndCount;
using LirvoBench::RunPeerTool;

namespace {

using Clock = std::chrono::steady_clock;

struct OurRun {
    double seconds = -1;
    int32_t pages = 0;
};

// One run of the viewer's geometry read; negative seconds when the file does not open or a page
// cannot be bounded.
OurRun RunOurs(const std::string& file)
{
    const auto start = Clock::now();
    MuPdfBaseContext mu;
    if (!mu)
        return {};
    fz_document* volatile document = nullptr;
    fz_try(mu.context()) {
        document = fz_open_document(mu.context(), file.c_str());
    }
    fz_catch(mu.context()) {
    }
    if (!document)
        return {};
    std::optional<int32_t> count;
    std::optional<std::vector<fz_rect>> bounds;
    {
        MuPdfClone clone = CloneContext(mu.context());
        count = CountPages(clone.get(), document);
        if (count)
            bounds = LoadPageBounds(clone.get(), document, *count);
    }
    fz_drop_document(mu.context(), document);
    if (!bounds)
        return {};
    return {std::chrono::duration<double>(Clock::now() - start).count(), *count};
}

} // namespace

int main(int argc, char** argv)
{
    const auto [file, runs] = ParseFileAndCount(argc, argv, "--runs", 11, "geometry_bench FILE [--runs N]");
    const std::vector<std::string> mutool{"mutool", "pages", file};

    // One untimed round first, so both find the file and their own code in the page cache.
    const OurRun warm = RunOurs(file);
    if (warm.seconds < 0)
        Fail("cannot read the page geometry (can MuPDF open the file?)");
    if (RunPeerTool(mutool).seconds < 0)
        Fail("mutool pages failed (is mupdf-tools installed?)");

    // Interleaved, so a change in the machine's load touches both alike.
    std::vector<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        const OurRun our = RunOurs(file);
        if (our.seconds < 0)
            Fail("a geometry run failed");
        ours.push_back(our.seconds * 1000);
        const double ms = RunPeerTool(mutool).seconds * 1000;
        if (ms < 0)
            Fail("a mutool run failed");
        theirs.push_back(ms);
    }
    const double oursMedian = Median(ours), mutoolMedian = Median(theirs);
    std::printf("file=%s pages=%d runs=%d\n", file.c_str(), warm.pages, runs);
    std::printf("lirvo geometry_median_ms=%.1f\n", oursMedian);
    std::printf("mutool pages_median_ms=%.1f\n", mutoolMedian);
    std::printf("geometry_ratio_vs_mutool=%.3f\n", oursMedian / mutoolMedian);
    return 0;
}
