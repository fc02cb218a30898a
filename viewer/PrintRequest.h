#pragma once

#include "platform/Task.h"

#include <QImage>
#include <QPrinter>
#include <QString>

#include <functional>
#include <memory>

struct fz_context;

namespace Lirvo {

class CoroutineScope;
class PdfTabInfo;

// One print request: the tab it prints (held, so the document stays open while the request lives,
// also after its tab is closed), the tab's title, the printer with the user's choices, and the job.
//
// The job renders every chosen page anew from the document at the printer's resolution, at most
// 300 dpi, one page at a time on a worker with a clone of the base context, and paints it on the
// printer before the next is rendered: only one page image exists at a time, whatever the page
// count. A page that fails to render prints as an empty sheet and the job goes on. UI thread, except
// the renders; the request must outlive its job (the window keeps it until its next request).
class PrintRequest {
public:
    using BaseContextFunction = std::function<fz_context*()>;
    // Called on the UI thread after each sheet, and once at the end (completed false when cancelled
    // or when the printer could not be started).
    using ProgressFunction = std::function<void(int printed, int total)>;
    using FinishedFunction = std::function<void(bool completed)>;

    PrintRequest(std::shared_ptr<PdfTabInfo> tab, CoroutineScope& scope, BaseContextFunction baseContext);

    PrintRequest(const PrintRequest&) = delete;
    PrintRequest& operator=(const PrintRequest&) = delete;

    const std::shared_ptr<PdfTabInfo>& tab() const { return printedTab; }
    const QString& title() const { return printTitle; }
    QPrinter& printer() { return pagePrinter; }
    int32_t pageCount() const;
    bool isPrinting() const { return printing; }

    // Prints the pages the printer's ranges choose (all when none), in document order, with the
    // printer's copies when it cannot make them itself.
    void PrintAsync(ProgressFunction progress, FinishedFunction finished);
    // Stops the job after the sheet in hand.
    void Cancel() { cancelRequested = true; }

    // Renders page `index` for a preview at `scale` and hands the image (null when it fails) to
    // `done` on the UI thread.
    void RenderPreviewPage(int32_t index, double scale, std::function<void(QImage)> done);

private:
    Task RunJob(ProgressFunction progress, FinishedFunction finished);
    Task RenderPreview(int32_t index, double scale, std::function<void(QImage)> done);
    // Renders page `index` on a worker at `scale` into `image`.
    Task RenderPageAsync(int32_t index, double scale, QImage& image);

    std::shared_ptr<PdfTabInfo> printedTab;
    QString printTitle;
    CoroutineScope& scope;
    BaseContextFunction baseContext;
    QPrinter pagePrinter{QPrinter::HighResolution};
    bool printing = false;
    bool cancelRequested = false;
};

} // namespace Lirvo
