// A PDF from any bytes along the viewer's own path: open it with a base context under a memory cap,
// count and bound the pages on a clone, fit page 1 to a small scale and render it on another clone.
#include "Require.h"
#include "platform/SystemError.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace Lirvo;
using LirvoFuzz::Require;

namespace {

// Far below -rss_limit_mb also with AddressSanitizer's shadow memory and quarantine on top.
constexpr size_t MemoryCap = size_t(512) << 20;
// Points to pixels for a thumbnail-sized page 1.
constexpr double RenderScale = 0.25;

void RenderFirstPage(const MuPdfBaseContext& base, const PdfTabInfo& tab)
{
    std::optional<std::vector<fz_rect>> bounds;
    {
        const MuPdfClone clone = CloneContext(base.context());
        Require(clone != nullptr, "a clone of the base context");
        if (const std::optional<int32_t> count = CountPages(clone.get(), tab.document))
            bounds = LoadPageBounds(clone.get(), tab.document, *count);
    }
    if (!bounds || bounds->empty())
        return;
    const fz_rect& page = bounds->front();
    const ScaleLevel level = FindFittingScaleLevel(page, 0, RenderScale);
    if (level == 0)
        return;
    const QImage image = RenderPageToSoftwareBitmap(CloneContext(base.context()), tab.document, 0, page, level, 0);
    Require(image.isNull() || (image.width() <= MaxBitmapSide && image.height() <= MaxBitmapSide),
            "a rendered page within the bitmap limits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new context for every input, so nothing cached from one input shapes the next.
    const MuPdfBaseContext base(MemoryCap);
    Require(bool(base), "a base context");
    try {
        const PdfTabInfo tab(base.context(), std::span(data, size));
        RenderFirstPage(base, tab);
    } catch (const SystemError&) {
        // Bytes MuPDF cannot open as a PDF: like a file the viewer cannot open, no tab is made.
    }
    return 0;
}
