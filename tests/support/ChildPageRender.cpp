/*
 * Runs the viewer's own rendering path on the first page of a PDF and reduces the result to one
 * small code that a child process can return as its exit status, along with readable names for
 * those codes.
 */
#include "ChildPageRender.h"

#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <QImage>

namespace LirvoTest {

const char* OutcomeName(int exitCode)
{
    switch (exitCode) {
    case PageRendered: return "rendered";
    case PageBlank: return "blank";
    case PageFailed: return "failed";
    case FileNotOpened: return "not opened";
    case NoPageBounds: return "no page bounds";
    case NoContext: return "no context";
    // Any code outside the enum, such as one from a child that ended some other way, gets this
    // name.
    default: return "ended otherwise";
    }
}

ChildPageOutcome RenderFirstPage(const std::string& path)
{
    Lirvo::MuPdfBaseContext mu;
    if (!mu)
        return NoContext;
    // Every exception, whether from opening, reading bounds or rendering, is reported as the
    // document not opening.
    try {
        Lirvo::PdfTabInfo tab(mu.context(), path);
        const auto bounds = Lirvo::LoadPageBounds(mu.context(), tab.document, 1);
        if (!bounds)
            return NoPageBounds;
        const Lirvo::ScaleLevel level = Lirvo::FindFittingScaleLevel(bounds->front(), 0, 1.0);
        const QImage image = Lirvo::RenderPageToSoftwareBitmap(Lirvo::CloneContext(mu.context()), tab.document, 0,
                                                               bounds->front(), level, 0);
        if (image.isNull())
            return PageFailed;
        // The first pixel that is not opaque white ends the scan, so only an image that is white
        // throughout counts as blank.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != 0xffffffffu)
                    return PageRendered;
        return PageBlank;
    } catch (...) {
        return FileNotOpened;
    }
}

LimitedChildResult RenderFirstPageInChild(const std::string& path)
{
    // Far above the bound the tests check, so that a regression shows as a peak, not as a kill.
    constexpr uint64_t AddressLimit = uint64_t(4) << 30;
    // The lambda's int becomes the child's exit code, so it must fit in 0 to 255, as each enum
    // value does.
    return RunUnderMemoryLimit(AddressLimit, 300, [&] { return int(RenderFirstPage(path)); });
}

} // namespace LirvoTest
