/*
 * Opens a PDF file into a tab. RunOpenFile checks the path and creates the tab record, reusing the
 * selected tab when it has no document, then awaits LoadPageGeometryAsync. That coroutine counts
 * the pages and reads their bounds on a background thread with a cloned MuPDF context. It then
 * returns to the UI thread and installs the results only if no newer load of the same tab has
 * begun. BeginDocumentLoad and EndDocumentLoad bracket the load: they disable zoom and rotation
 * and refuse a second load meanwhile, and EndDocumentLoad runs on success and on failure.
 */
#include "platform/CoroutineScope.h"
#include "platform/DropPanel.h"
#include "platform/FilePaths.h"
#include "platform/PageScroller.h"
#include "platform/SystemError.h"
#include "platform/TabItem.h"
#include "platform/TabStrip.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PdfTabInfo.h"
#include "viewer/DisplayScaleTracker.h"
#include "viewer/DocumentIcon.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"
#include "viewer/ZoomSettling.h"

#include <QAbstractButton>

#include <cerrno>
#include <exception>

namespace Lirvo {

bool MainWindow::BeginDocumentLoad()
{
    // Only one load runs at a time; an open request made while one is running is dropped.
    if (isLoadingDocument)
        return false;
    zoomSettling->CancelZoomRender();
    isLoadingDocument = true;
    // Saved so that EndDocumentLoad turns zoom mode back on only if it was on before.
    zoomModeWasEnabled = ui.PageScroller->isZoomEnabled();
    ui.PageScroller->setZoomEnabled(false);
    ui.ZoomInButton->setEnabled(false);
    ui.ZoomOutButton->setEnabled(false);
    ui.RotateButton->setEnabled(false);
    return true;
}

void MainWindow::EndDocumentLoad()
{
    if (zoomModeWasEnabled)
        ui.PageScroller->setZoomEnabled(true);
    zoomModeWasEnabled = false;
    isLoadingDocument = false;
    ui.ZoomInButton->setEnabled(true);
    ui.ZoomOutButton->setEnabled(true);
    ui.RotateButton->setEnabled(true);
    // A display-scale re-render that was held back during the load is rescheduled now.
    if (displayScale->isRerenderPending())
        displayScale->ScheduleDpiRerender();
    printChoice.PagesKnown();
}

void MainWindow::OpenFileAsync(QByteArray path)
{
    scope->Spawn(RunOpenFile(std::move(path)));
}

Task MainWindow::RunOpenFile(QByteArray path)
{
    if (!BeginDocumentLoad())
        co_return;
    try {
        const QString name = DisplayName(path);
        // MuPDF reads the file on the UI thread: a FIFO or a device would block it, so only regular
        // files are opened.
        if (!IsRegularFile(path))
            throw SystemError(ENOENT, "not a regular file");
        auto tab = std::make_shared<PdfTabInfo>(BaseContext(), path.toStdString());
        tab->documentId = nextDocumentId++;
        tab->title = name;

        TabItem* item = ui.Tabs->selectedItem();
        // A selected tab that already holds a document keeps it, and a new tab is appended and
        // selected instead; with no tab selected, a new one is created too.
        if (!item || tabs.count(item)) {
            item = new TabItem();
            ui.Tabs->appendItem(item);
            ui.Tabs->setSelectedItem(item);
        }
        view->EmptyPageView();
        ui.EmptyTabPanel->setVisible(false);
        item->setHeader(name);
        item->setIcon(DocumentIcon());
        tabs[item] = tab;

        co_await LoadPageGeometryAsync(tab);
        EndDocumentLoad();
        RenderPagesAsync();
    } catch (...) {
        EndDocumentLoad();
    }
}

Task MainWindow::LoadPageGeometryAsync(std::shared_ptr<PdfTabInfo> tab)
{
    // Advancing the generation marks any earlier geometry load of this tab as stale.
    const int64_t generation = tab->generation.advance();
    MuPdfClone clone = CloneContext(BaseContext());
    // A failed clone returns without an error, so the caller ends the load normally with no pages.
    if (!clone)
        co_return;
    fz_document* const document = tab->document;
    // Copied before the switch to the background, so the worker thread reads no member of the
    // window.
    const std::function<void()> gate = geometryGate;
    const ScopeQueue queue = scope->queue();

    co_await resume_background(*scope);
    std::optional<int32_t> count;
    std::optional<std::vector<fz_rect>> bounds;
    std::exception_ptr workerError; // rethrown on the UI thread, where the caller's handler may touch widgets
    try {
        if (gate)
            gate();
        count = CountPages(clone.get(), document);
        if (count)
            bounds = LoadPageBounds(clone.get(), document, *count);
    } catch (...) {
        workerError = std::current_exception();
    }
    // The clone is released on the worker thread, before the coroutine returns to the UI thread.
    clone.reset();
    co_await resume_foreground(queue);

    if (workerError)
        std::rethrow_exception(workerError);
    if (!bounds)
        throw SystemError(SystemError::MuPdfFailure, "cannot read the page geometry");
    // A newer load of this tab started while this one ran in the background, so this result is
    // dropped.
    if (tab->generation.load() != generation)
        co_return;

    std::vector<PageRecord> records(bounds->size());
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].bounds = (*bounds)[i];
        records[i].bitmapGeneration = generation;
    }
    tab->pageCount = int32_t(records.size());
    // Pages are numbered from 1; an empty document shows page 0.
    tab->currentPage = records.empty() ? 0 : 1;
    tab->pageBounds = std::move(*bounds);
    tab->pages = std::move(records);

    // Only the shown tab's widgets are updated; a tab in the background keeps its data until it is
    // shown.
    if (ShownTab() == tab) {
        BindPagesToView(tab->pages);
        ui.Tabs->selectedItem()->setHeader(tab->title);
        DisplayPageCount(tab->pageCount);
        DisplayPageNumber(tab->currentPage);
    }
}

} // namespace Lirvo
