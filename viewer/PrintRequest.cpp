#include "viewer/PrintRequest.h"

#include "platform/CoroutineScope.h"
#include "platform/FileIdentity.h"
#include "render/BitmapCacheLoan.h"
#include "render/FreedHeapMemory.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"
#include "render/Rotation.h"
#include "viewer/JpegEncoder.h"
#include "viewer/PageRenderInBackground.h"
#include "viewer/PrintLayout.h"
#include "viewer/PrintSpool.h"
#include "viewer/PrinterChoices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <coroutine>
#include <memory>
#include <set>
#include <stop_token>
#include <utility>

namespace Lirvo {

namespace {

QString Text(const char* text)
{
    return QCoreApplication::translate("PrintRequest", text);
}

// What the print dialog proposes to print into: the document's name with " (printed)", numbered on
// while that names a file, in the home folder. Left to itself the dialog derives the name from the
// document's, which in the document's folder is the document itself.
QString ProposedOutputFile(const QString& title)
{
    const QString base = QFileInfo(title).completeBaseName();
    const QString stem = base.isEmpty() ? title : base;
    const QDir home = QDir::home();
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1 (printed).pdf").arg(stem)
                                    : QStringLiteral("%1 (printed %2).pdf").arg(stem).arg(n);
        const QFileInfo candidate(home.filePath(name));
        if (!candidate.exists() && !candidate.isSymLink())
            return candidate.filePath();
    }
}

// The document of `tabs` that was opened from the file `path` names, whatever way it names it; null
// when there is none.
const PdfTabInfo* DocumentInFile(const QString& path, const std::vector<std::shared_ptr<PdfTabInfo>>& tabs)
{
    const std::optional<FileIdentity> file = IdentifyFile(QFile::encodeName(path));
    if (!file)
        return nullptr; // no file there yet: nothing open can be it
    for (const std::shared_ptr<PdfTabInfo>& tab : tabs)
        if (tab->file == file)
            return tab.get();
    return nullptr;
}

// Renders page `index` of `tab` with the bounds and rotation given, for a preview or a job, into `reuse`
// when it fits (RenderPageIntoImage). The frame holds the tab until the render has ended. A render that
// fails, throws or is stopped through `unwanted` leaves `image` null.
Task RenderForPrint(CoroutineScope& scope, fz_context* baseContext, std::shared_ptr<PdfTabInfo> tab, int32_t index,
                    fz_rect bounds, int32_t rotation, double scale, QImage& image, QImage reuse = {},
                    std::stop_token unwanted = {})
{
    const ScaleLevel level = FindFittingScaleLevel(bounds, rotation, scale);
    if (level == 0)
        co_return;
    // Moved, never copied, on its way to the worker: a second reference would make the render allocate.
    PageRenderFunction render = [reuse = std::move(reuse)](MuPdfClone clone, fz_document* document, int32_t page,
                                                           const fz_rect& pageBounds, ScaleLevel pageLevel,
                                                           int32_t pageRotation, fz_cookie* cookie) mutable {
        return RenderPageIntoImage(std::move(clone), document, page, pageBounds, pageLevel, pageRotation, cookie,
                                   std::move(reuse));
    };
    try {
        co_await RenderPageInBackground(scope, baseContext, tab, index, bounds, level, rotation, std::move(render),
                                        image, std::move(unwanted));
    } catch (...) {
        image = QImage();
    }
}

// A job's page render that runs while the job paints the sheet before it: started as a root of its own
// and awaited (co_await PageArrival) once the job needs the page. On the UI thread the root hands the
// page to the job by resuming it; a scope that closes destroys both without resuming either.
struct PageInFlight {
    QImage image;
    bool arrived = false;
    std::coroutine_handle<> waiting;
    std::stop_source unwanted;
};

Task FlyPage(std::shared_ptr<PageInFlight> flight, Task render)
{
    co_await std::move(render);
    flight->arrived = true;
    if (const std::coroutine_handle<> job = std::exchange(flight->waiting, {}))
        job.resume();
}

struct PageArrival {
    PageInFlight& flight;
    bool await_ready() const noexcept { return flight.arrived; }
    void await_suspend(std::coroutine_handle<> job) const noexcept { flight.waiting = job; }
    void await_resume() const noexcept {}
};

// The preview's renders: one at a time, each of the page wanted when it starts, until none is wanted.
Task RenderPreviewLoop(CoroutineScope& scope, PrintRequest::BaseContextFunction baseContext,
                       std::shared_ptr<PdfTabInfo> tab, double scale, std::function<int32_t()> wantedPage,
                       std::function<void(int32_t, QImage)> show)
{
    for (int32_t page = wantedPage(); page >= 0; page = wantedPage()) {
        QImage image;
        if (size_t(page) < tab->pages.size())
            co_await RenderForPrint(scope, baseContext(), tab, page, tab->pages[size_t(page)].bounds,
                                    NormalizeRotation(tab->rotation), scale, image);
        show(page, std::move(image));
    }
}

// "3, 7 and 12" for the pages at 0-based indices 2, 6, 11.
QString PageList(const std::set<int32_t>& pages)
{
    QStringList numbers;
    for (const int32_t page : pages)
        numbers << QString::number(page + 1);
    const QString last = numbers.takeLast();
    return numbers.isEmpty() ? last : Text("%1 and %2").arg(numbers.join(QStringLiteral(", ")), last);
}

} // namespace

PrintRequest::PrintRequest(std::shared_ptr<PdfTabInfo> tab, CoroutineScope& scope, BitmapCache& cache,
                           BaseContextFunction baseContext)
    : printedTab(std::move(tab)), printTitle(printedTab->title), scope(scope), bitmapCache(cache),
      baseContext(std::move(baseContext))
{
    pagePrinter.setDocName(printTitle);
    // Naming a file makes the printer a PDF printer; a system printer stays the first choice.
    const QPrinter::OutputFormat format = pagePrinter.outputFormat();
    pagePrinter.setOutputFileName(ProposedOutputFile(printTitle));
    pagePrinter.setOutputFormat(format);
}

int32_t PrintRequest::pageCount() const
{
    return int32_t(std::min<size_t>(size_t(std::max(printedTab->pageCount, 0)), printedTab->pages.size()));
}

void PrintRequest::PrintAsync(const std::vector<std::shared_ptr<PdfTabInfo>>& openTabs, ProgressFunction progress,
                              std::function<void()> sending, FinishedFunction finished)
{
    if (printing)
        return;
    if (pagePrinter.outputFormat() == QPrinter::PdfFormat) {
        std::vector<std::shared_ptr<PdfTabInfo>> open = openTabs;
        open.push_back(printedTab);
        if (const PdfTabInfo* overwritten = DocumentInFile(pagePrinter.outputFileName(), open)) {
            if (finished)
                finished({false, Text("Nothing was printed: the output file %1 is the open document \"%2\", "
                                      "and printing into it would destroy it. Choose another file.")
                                     .arg(QDir::toNativeSeparators(pagePrinter.outputFileName()), overwritten->title)});
            return;
        }
    }
    printing = true;
    cancelRequested = false;
    scope.Spawn(RunJob(std::move(progress), std::move(sending), std::move(finished)));
}

void PrintRequest::RenderPreviewPages(double scale, std::function<int32_t()> wantedPage,
                                      std::function<void(int32_t, QImage)> show)
{
    scope.Spawn(RenderPreviewLoop(scope, baseContext, printedTab, scale, std::move(wantedPage), std::move(show)));
}

Task PrintRequest::RunJob(ProgressFunction progress, std::function<void()> sending, FinishedFunction finished)
{
    // Taken once: turning the view or anything else done in the window during the job changes no sheet.
    const PrinterChoices choices = ReadPrinterChoices(pagePrinter);
    const std::vector<int32_t> pages = PagesToPrint(choices.pages, pageCount());
    const int32_t rotation = NormalizeRotation(printedTab->rotation);
    const QRectF printable = pagePrinter.pageLayout().paintRect(QPageLayout::Point);
    const bool turned = rotation == 90 || rotation == 270;
    std::vector<fz_rect> bounds;
    std::vector<double> scales;
    for (const int32_t page : pages) {
        const fz_rect& box = printedTab->pages[size_t(page)].bounds;
        const QSizeF size(box.x1 - box.x0, box.y1 - box.y0);
        bounds.push_back(box);
        scales.push_back(PrintRenderScale(pagePrinter.resolution(), turned ? size.transposed() : size, printable));
    }
    const bool grayscale = pagePrinter.colorMode() == QPrinter::GrayScale;

    // A printer that makes copies itself gets each sheet once; two-sided printing is a printer's.
    SheetLayout layout;
    layout.copies = pagePrinter.supportsMultipleCopies() ? 1 : std::max(1, pagePrinter.copyCount());
    layout.collate = pagePrinter.collateCopies();
    layout.twoSided = PrintsOnBothSides(pagePrinter.outputFormat(), pagePrinter.duplex());
    const std::vector<size_t> sides = SidesToPrint(pages.size(), choices.pages.lastFirst, layout);
    // Each page is rendered and written once, when its first side comes; every later side of it
    // (another copy) shows the same image.
    std::vector<size_t> renderOrder;
    std::vector<bool> firstSideSeen(pages.size(), false);
    for (const size_t page : sides) {
        if (page == BlankSide || firstSideSeen[page])
            continue;
        renderOrder.push_back(page);
        firstSideSeen[page] = true;
    }

    PrintOutcome outcome{true, {}};
    if (sides.empty()) {
        outcome = {false, Text("%1 was not printed: the pages chosen leave no page to print.").arg(printTitle)};
    } else {
        PrintSpool spool(pagePrinter, choices.jobOptions);
        bool written = spool.Begin();
        const ScopeQueue queue = scope.queue();
        std::set<int32_t> failed;
        {
            // The page images, the encoder and the room they borrow from the bitmap cache last only while
            // the pages are rendered and written: handing the job to a printer may take minutes, and the
            // pages around the view have their room back meanwhile. The loan is made first to end last:
            // the pages drawn again once it ends find the room free.
            BitmapCacheLoan loan(bitmapCache);
            JpegEncoder encoder;
            std::vector<bool> drawn(pages.size(), false);
            std::vector<PrintSpool::PageImage> imageOf(pages.size(), 0);
            std::vector<QSize> sizeOf(pages.size());
            // The next page renders while the page in hand is encoded and written: the image in hand and
            // the one in flight, never more. Each render gets the image before the one in hand to draw into.
            // What they and the encoder hold is lent by the bitmap cache, before the memory is taken.
            QImage image, spare;
            int64_t flightBytes = 0; // the render's image, or the spare it was handed when that is larger
            int64_t encoderBytes = 0;
            const auto holdNow = [&] {
                // The spare goes into the render: counted once, as part of the render's.
                loan.Hold(image.sizeInBytes() + std::max<int64_t>(spare.sizeInBytes(), flightBytes) + encoderBytes);
            };
            size_t nextRender = 0;
            std::shared_ptr<PageInFlight> flight;
            const auto startFlight = [&] {
                if (nextRender == renderOrder.size())
                    return;
                const size_t page = renderOrder[nextRender++];
                const ScaleLevel level = FindFittingScaleLevel(bounds[page], rotation, scales[page]);
                flightBytes = std::max<int64_t>(spare.sizeInBytes(), BitmapBytes(bounds[page], rotation, level));
                holdNow();
                flight = std::make_shared<PageInFlight>();
                scope.Spawn(FlyPage(flight, RenderForPrint(scope, baseContext(), printedTab, pages[page], bounds[page],
                                                           rotation, scales[page], flight->image, std::move(spare),
                                                           flight->unwanted.get_token())));
            };
            startFlight();
            for (size_t i = 0; written && !cancelRequested && i < sides.size(); ++i) {
                const size_t page = sides[i];
                if (page != BlankSide && !drawn[page]) {
                    co_await PageArrival{*flight};
                    spare = std::exchange(image, std::exchange(flight->image, QImage()));
                    flight.reset();
                    flightBytes = 0;
                    holdNow();
                    if (cancelRequested)
                        break;
                    startFlight();
                    drawn[page] = true;
                    if (image.isNull()) {
                        failed.insert(pages[page]);
                    } else {
                        // Encoded off the UI thread while the next page renders.
                        encoderBytes = int64_t(encoder.bytesToEncode(image));
                        holdNow();
                        co_await resume_background(scope);
                        const std::span<const unsigned char> jpeg = encoder.Encode(image, grayscale);
                        co_await resume_foreground(queue);
                        encoderBytes = int64_t(encoder.heldBytes());
                        holdNow();
                        if (jpeg.empty()) { // no memory for it: the page is lost, not the job
                            failed.insert(pages[page]);
                        } else {
                            imageOf[page] = spool.AddPageImage(jpeg, image.size(), grayscale);
                            sizeOf[page] = image.size();
                            written = imageOf[page] != 0;
                        }
                    }
                }
                written = written
                    && (page == BlankSide ? spool.AddSheet() : spool.AddSheet(imageOf[page], sizeOf[page]));
                if (progress)
                    progress(int(i) + 1, int(sides.size()));
            }
            // A page no longer wanted stops early; the job ends once nothing of it runs.
            if (flight) {
                flight->unwanted.request_stop();
                co_await PageArrival{*flight};
                // Its render's frame, which resumed the job, holds the flight until the job next waits.
                flight->image = QImage();
            }
        }
        // The job's images and buffers came and went on several threads, whose heaps would keep them.
        ReturnFreedHeapMemory();

        const auto unwritten = [&] {
            return Text("%1 could not be printed: its output could not be written (%2).")
                .arg(printTitle, spool.errorString());
        };
        if (cancelRequested) {
            outcome = {false, {}};
        } else if (!written) {
            outcome = {false, unwritten()};
        } else if (failed.size() == pages.size()) {
            outcome = {false, Text("%1 was not printed: none of its pages could be rendered.").arg(printTitle)};
        } else if (!spool.End()) {
            outcome = {false, unwritten()};
        } else {
            if (spool.goesToPrinter()) {
                // From here on the job is the print system's: it can no longer be stopped.
                sendingToPrinter = true;
                if (sending)
                    sending();
                const QStringList arguments = spool.PrinterArguments();
                co_await resume_background(scope);
                const PrinterHandOff handOff = SendToPrinter(arguments);
                co_await resume_foreground(queue);
                sendingToPrinter = false;
                if (!handOff.delivered)
                    outcome = {false, Text("%1 could not be sent to the printer: %2.").arg(printTitle, handOff.reason)};
            }
            if (outcome.completed && !failed.empty())
                outcome = {true, (failed.size() == 1 ? Text("%1: page %2 could not be printed; its sheet is empty.")
                                                      : Text("%1: pages %2 could not be printed; their sheets are empty."))
                                     .arg(printTitle, PageList(failed))};
        }
    }
    printing = false;
    if (finished)
        finished(outcome);
}

} // namespace Lirvo
