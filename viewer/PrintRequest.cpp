#include "viewer/PrintRequest.h"

#include "platform/CoroutineScope.h"
#include "platform/FileIdentity.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"
#include "render/Rotation.h"
#include "viewer/PageRenderInBackground.h"
#include "viewer/PrintLayout.h"
#include "viewer/PrintSpool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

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
    for (const std::shared_ptr<PdfTabInfo>& tab : tabs)
        if (file && tab->file == file)
            return tab.get();
    return nullptr;
}

// Renders page `index` of `tab` with the bounds and rotation given, for a preview or a job. The frame
// holds the tab until the render has ended. A render that fails or throws leaves `image` null.
Task RenderForPrint(CoroutineScope& scope, fz_context* baseContext, std::shared_ptr<PdfTabInfo> tab, int32_t index,
                    fz_rect bounds, int32_t rotation, double scale, QImage& image)
{
    const ScaleLevel level = FindFittingScaleLevel(bounds, rotation, scale);
    if (level == 0)
        co_return;
    try {
        co_await RenderPageInBackground(scope, baseContext, tab, index, bounds, level, rotation,
                                        RenderPageToSoftwareBitmap, image);
    } catch (...) {
        image = QImage();
    }
}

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

PrintRequest::PrintRequest(std::shared_ptr<PdfTabInfo> tab, CoroutineScope& scope, BaseContextFunction baseContext)
    : printedTab(std::move(tab)), printTitle(printedTab->title), scope(scope), baseContext(std::move(baseContext))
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
                              FinishedFunction finished)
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
    scope.Spawn(RunJob(std::move(progress), std::move(finished)));
}

void PrintRequest::RenderPreviewPages(double scale, std::function<int32_t()> wantedPage,
                                      std::function<void(int32_t, QImage)> show)
{
    scope.Spawn(RenderPreviewLoop(scope, baseContext, printedTab, scale, std::move(wantedPage), std::move(show)));
}

Task PrintRequest::RunJob(ProgressFunction progress, FinishedFunction finished)
{
    // Taken once: turning the view or anything else done in the window during the job changes no sheet.
    const std::vector<int32_t> pages = PagesToPrint(pagePrinter.pageRanges(), pageCount());
    const int32_t rotation = NormalizeRotation(printedTab->rotation);
    std::vector<fz_rect> bounds;
    for (const int32_t page : pages)
        bounds.push_back(printedTab->pages[size_t(page)].bounds);
    const bool grayscale = pagePrinter.colorMode() == QPrinter::GrayScale;

    // Sheets by position in `pages`. A printer that makes copies itself gets each sheet once.
    const int copies = pagePrinter.supportsMultipleCopies() ? 1 : std::max(1, pagePrinter.copyCount());
    const bool collate = pagePrinter.collateCopies();
    std::vector<size_t> sheets;
    for (int pass = 0; pass < (collate ? copies : 1); ++pass)
        for (size_t page = 0; page < pages.size(); ++page)
            for (int copy = 0; copy < (collate ? 1 : copies); ++copy)
                sheets.push_back(page);

    PrintOutcome outcome{true, {}};
    if (!sheets.empty()) {
        PrintSpool spool(pagePrinter);
        bool written = spool.Begin();
        const double scale = PrintRenderScale(pagePrinter.resolution());
        std::set<int32_t> failed;
        QImage image;
        size_t imagePage = pages.size();
        for (size_t i = 0; written && !cancelRequested && i < sheets.size(); ++i) {
            const size_t page = sheets[i];
            if (page != imagePage) {
                image = QImage(); // one page image at a time
                co_await RenderForPrint(scope, baseContext(), printedTab, pages[page], bounds[page], rotation, scale,
                                        image);
                if (image.isNull())
                    failed.insert(pages[page]);
                else if (grayscale)
                    image.convertTo(QImage::Format_Grayscale8);
                else // rendered opaque over white: without the alpha channel no mask is written
                    image.reinterpretAsFormat(QImage::Format_RGB32);
                imagePage = page;
                if (cancelRequested)
                    break;
            }
            if (i > 0)
                written = spool.NewSheet();
            if (written && !image.isNull())
                spool.painter().drawImage(FitCentered(image.size(), spool.printableArea()), image);
            if (progress)
                progress(int(i) + 1, int(sheets.size()));
        }

        if (cancelRequested) {
            outcome = {false, {}};
        } else if (!written) {
            outcome = {false, Text("%1 could not be printed: its output could not be written.").arg(printTitle)};
        } else if (failed.size() == pages.size()) {
            outcome = {false, Text("%1 was not printed: none of its pages could be rendered.").arg(printTitle)};
        } else {
            bool delivered = spool.End();
            if (delivered && spool.goesToPrinter()) {
                const QStringList arguments = spool.PrinterArguments();
                const ScopeQueue queue = scope.queue();
                co_await resume_background(scope);
                delivered = SendToPrinter(arguments);
                co_await resume_foreground(queue);
            }
            if (!delivered)
                outcome = {false, spool.goesToPrinter()
                                      ? Text("%1 could not be sent to the printer.").arg(printTitle)
                                      : Text("%1 could not be printed: its output could not be written.").arg(printTitle)};
            else if (!failed.empty())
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
