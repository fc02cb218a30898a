#include "viewer/PrintRequest.h"

#include "platform/CoroutineScope.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"
#include "render/Rotation.h"
#include "viewer/PageRenderInBackground.h"
#include "viewer/PrintLayout.h"

#include <QPainter>

namespace Lirvo {

PrintRequest::PrintRequest(std::shared_ptr<PdfTabInfo> tab, CoroutineScope& scope, BaseContextFunction baseContext)
    : printedTab(std::move(tab)), printTitle(printedTab->title), scope(scope), baseContext(std::move(baseContext))
{
    pagePrinter.setDocName(printTitle);
}

int32_t PrintRequest::pageCount() const
{
    return int32_t(std::min<size_t>(size_t(std::max(printedTab->pageCount, 0)), printedTab->pages.size()));
}

void PrintRequest::PrintAsync(ProgressFunction progress, FinishedFunction finished)
{
    if (printing)
        return;
    printing = true;
    cancelRequested = false;
    scope.Spawn(RunJob(std::move(progress), std::move(finished)));
}

void PrintRequest::RenderPreviewPage(int32_t index, double scale, std::function<void(QImage)> done)
{
    scope.Spawn(RenderPreview(index, scale, std::move(done)));
}

Task PrintRequest::RenderPreview(int32_t index, double scale, std::function<void(QImage)> done)
{
    QImage image;
    co_await RenderPageAsync(index, scale, image);
    done(std::move(image));
}

Task PrintRequest::RenderPageAsync(int32_t index, double scale, QImage& image)
{
    if (index < 0 || index >= pageCount())
        co_return;
    const fz_rect bounds = printedTab->pages[size_t(index)].bounds;
    const int32_t rotation = NormalizeRotation(printedTab->rotation);
    const ScaleLevel level = FindFittingScaleLevel(bounds, rotation, scale);
    if (level == 0)
        co_return;
    co_await RenderPageInBackground(scope, baseContext(), printedTab, index, bounds, level, rotation,
                                    RenderPageToSoftwareBitmap, image);
}

Task PrintRequest::RunJob(ProgressFunction progress, FinishedFunction finished)
{
    const std::vector<int32_t> pages = PagesToPrint(pagePrinter.pageRanges(), pageCount());
    // A printer that makes copies itself gets each sheet once.
    const int copies = pagePrinter.supportsMultipleCopies() ? 1 : std::max(1, pagePrinter.copyCount());
    const bool collate = pagePrinter.collateCopies();
    std::vector<int32_t> sheets;
    for (int pass = 0; pass < (collate ? copies : 1); ++pass)
        for (const int32_t page : pages)
            for (int copy = 0; copy < (collate ? 1 : copies); ++copy)
                sheets.push_back(page);

    bool completed = true;
    if (!sheets.empty()) {
        // Never begun without a sheet: beginning makes the first page.
        QPainter painter;
        completed = painter.begin(&pagePrinter);
        const double scale = PrintRenderScale(pagePrinter.resolution());
        const QRectF area(0, 0, pagePrinter.width(), pagePrinter.height()); // the printable area
        QImage image;
        int32_t imagePage = -1;
        for (size_t i = 0; completed && i < sheets.size(); ++i) {
            if (cancelRequested) {
                pagePrinter.abort(); // a printer drops the sheets sent so far
                completed = false;
                break;
            }
            if (sheets[i] != imagePage) {
                image = QImage(); // one page image at a time
                co_await RenderPageAsync(sheets[i], scale, image);
                // Rendered opaque over white: without the alpha channel the printer is sent no mask.
                image.reinterpretAsFormat(QImage::Format_RGB32);
                imagePage = sheets[i];
            }
            if (i > 0 && !pagePrinter.newPage()) {
                completed = false;
                break;
            }
            if (!image.isNull())
                painter.drawImage(FitCentered(image.size(), area), image);
            if (progress)
                progress(int(i) + 1, int(sheets.size()));
        }
        if (painter.isActive())
            painter.end();
    }
    printing = false;
    if (finished)
        finished(completed);
}

} // namespace Lirvo
