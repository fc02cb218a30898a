#pragma once

#include "platform/Task.h"

#include <QImage>
#include <QPrinter>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct fz_context;

namespace Lirvo {

class BitmapCache;
class CoroutineScope;
class PdfTabInfo;

// How a print job ended: `completed` when every sheet went to the output file or the printer; `message`
// what the user is to be told (empty: nothing, as after a cancel). A job that went well tells nothing:
// a message always says that something did not, be it only a page whose sheet came out empty.
struct PrintOutcome {
    bool completed = false;
    QString message;
};

// One print request: the tab it prints (held, so the document stays open while the request lives,
// also after its tab is closed), the tab's title, the printer with the user's choices, and the job.
//
// The job takes the chosen pages, their bounds and the view's rotation when it starts, renders every
// page anew from the document at the printer's resolution on the sheet, at most 300 dpi, on a worker
// with a clone of the base context, then encodes it as JPEG on workers and writes it to a PrintSpool
// once, for all its copies, while the next page renders: two page images exist at a time, whatever the
// page count, and a render draws into the image written before. The images and the encoder's buffers
// borrow their room from the window's bitmap cache (BitmapCacheLoan), which lets bitmaps go for them,
// so printing beside a full cache stays within the cache's budget; they go, and the room with them, once
// the pages are written, before the job is handed to a printer. A page that fails to render leaves its
// sheet empty and the job goes on; the job's end names such pages. UI thread, except the renders and
// the encoding; the request must outlive its job (the window keeps it until its next request), and the
// job ends only once its renders have. Renders hold the tab, not the request, so a request may go
// while its preview's render runs.
class PrintRequest {
public:
    using BaseContextFunction = std::function<fz_context*()>;
    // Called on the UI thread after each sheet, and once at the end.
    using ProgressFunction = std::function<void(int printed, int total)>;
    using FinishedFunction = std::function<void(const PrintOutcome& outcome)>;

    // `cache` outlives the request.
    PrintRequest(std::shared_ptr<PdfTabInfo> tab, CoroutineScope& scope, BitmapCache& cache,
                 BaseContextFunction baseContext);

    PrintRequest(const PrintRequest&) = delete;
    PrintRequest& operator=(const PrintRequest&) = delete;

    const std::shared_ptr<PdfTabInfo>& tab() const { return printedTab; }
    const QString& title() const { return printTitle; }
    QPrinter& printer() { return pagePrinter; }
    int32_t pageCount() const;
    bool isPrinting() const { return printing; }
    // True while the complete job is being handed to the printer, which can no longer be stopped.
    bool isSending() const { return sendingToPrinter; }

    // Prints the pages the dialog chose on the printer (ranges, odd or even pages, last page first), with
    // the printer's copies when it cannot make them itself. A PDF output file that is the file of the
    // printed document or of one of `openTabs` is refused at once, before anything is written.
    // `sending` is called once the complete job goes to a printer, when it can no longer be stopped.
    void PrintAsync(const std::vector<std::shared_ptr<PdfTabInfo>>& openTabs, ProgressFunction progress,
                    std::function<void()> sending, FinishedFunction finished);
    // Stops the job after the sheet in hand, until it is handed to a printer; nothing of it is written
    // or sent.
    void Cancel() { cancelRequested = true; }

    // Renders pages for a preview at `scale`, one at a time: before each render `wantedPage` names the
    // page wanted now (below 0: none, which ends the renders), and `show` receives each page's image
    // (null when it fails) on the UI thread. A page passed before its render started is never rendered.
    void RenderPreviewPages(double scale, std::function<int32_t()> wantedPage,
                            std::function<void(int32_t page, QImage image)> show);

private:
    Task RunJob(ProgressFunction progress, std::function<void()> sending, FinishedFunction finished);

    std::shared_ptr<PdfTabInfo> printedTab;
    QString printTitle;
    CoroutineScope& scope;
    BitmapCache& bitmapCache;
    BaseContextFunction baseContext;
    QPrinter pagePrinter{QPrinter::HighResolution};
    bool printing = false;
    bool cancelRequested = false;
    bool sendingToPrinter = false;
};

} // namespace Lirvo
