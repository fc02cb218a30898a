#pragma once

#include "platform/FileOpenDialog.h"
#include "viewer/PrintDialogs.h"
#include "platform/Task.h"
#include "platform/UiDispatcher.h"
#include "viewer/MainWindowElements.h"

#include <QByteArrayList>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QDragMoveEvent;
class QDropEvent;
class QMessageBox;
struct fz_context;

namespace Lirvo {

class CoroutineScope;
class DisplayScaleTracker;
class MainWindowBindings;
class MuPdfBaseContext;
class PageView;
class PdfTabInfo;
class PrintProgressDialog;
class PrintRequest;
class QtOneShotTimer;
class TabItem;
class WindowAppearance;
class ZoomSettling;
struct PageRecord;
struct PageRows;
struct PrintOutcome;

// The program's one window: the tabs and their documents, the MuPDF context, loading, and the flags
// that keep loading, tab switching and rendering apart. What the pages look like and how they are
// rendered is the page view's. Everything runs on the UI thread; work leaves it only for page
// geometry and page rendering, on the window's pool, as coroutines owned by the window's scope.
//
// Teardown order (the destructor): closing is marked, every tab's generation advances, the scope is
// closed (the pool drained, every suspended coroutine destroyed here without resuming, so the tabs
// its frames hold are let go on the UI thread), then the page view with the bitmap cache, the
// tabs (each dropping its document) and only then the MuPDF context.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // `arguments` is the process's command line as started, untouched bytes (element 0 is the
    // program). Throws SystemError when the markup or the MuPDF context cannot be made.
    explicit MainWindow(const QByteArrayList& arguments, QWidget* parent = nullptr);
    ~MainWindow() override;

    void InitializeComponent();

    // Shows and activates the window; the first activation applies the bindings.
    void Activate();

    int32_t DisplayPageNumber() const { return displayPageNumber; }
    void DisplayPageNumber(int32_t value);
    int32_t DisplayPageCount() const { return displayPageCount; }
    void DisplayPageCount(int32_t value);

    const MainWindowElements& elements() const { return ui; }
    PageView& pageView() const { return *view; }
    std::shared_ptr<PdfTabInfo> tabInfo(TabItem* item) const;
    // What the start asked to open, until the tab strip's first load opens it.
    const QByteArray& startPath() const { return pendingPath; }
    const QByteArray& startActivationFile() const { return pendingActivationFile; }
    bool isLoading() const { return isLoadingDocument; }
    FileOpenDialog& fileOpenDialog() { return fileDialog; }
    PrintDialogs& printDialogs() { return printChoice; }
    // The last print request, kept until the next one; null before the first.
    PrintRequest* printRequest() const { return printDocument.get(); }
    // Holds page-geometry workers at their start until the returned function is called (race tests).
    void setGeometryGate(std::function<void()> gate) { geometryGate = std::move(gate); }

    // Document sources. Paths are the file system's bytes (see platform/FilePaths.h).
    static bool IsPdfFile(const QByteArray& path);
    void OpenFileAsync(QByteArray path);
    void OpenPathAsync(QByteArray path);

signals:
    // The name of the property whose value changed ("DisplayPageNumber", "DisplayPageCount").
    void propertyChanged(QObject* sender, const QString& name);
    void activated();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class MainWindowConnector;

    // Construction
    void ReadActivation(const QByteArrayList& arguments);
    void SetWindowIcon();
    void SetTitleBar();
    void MainWindow_Closed();

    // Document loading
    bool BeginDocumentLoad();
    void EndDocumentLoad();
    Task RunOpenFile(QByteArray path);
    Task LoadPageGeometryAsync(std::shared_ptr<PdfTabInfo> tab);

    // Tabs
    void Tabs_Loaded();
    void Tabs_AddTabButtonClick();
    void Tabs_SelectionChanged(TabItem* previous, TabItem* current);
    void Tabs_TabCloseRequested(TabItem* item);
    std::shared_ptr<PdfTabInfo> ShownTab() const;
    // The base MuPDF context, or null before it is made (construction) and after teardown.
    fz_context* BaseContext() const;

    // Page view
    void BindPagesToView(const std::vector<PageRecord>& pages);
    void RenderPagesAsync();

    // Zoom, rotation and two-page mode
    void ZoomInButton_Click();
    void ZoomOutButton_Click();
    void RotateButton_Click();
    void TwoPageButton_Click();

    // Theme and backdrop
    void ApplySavedAppearance();
    void ApplyTheme(const QString& name);
    void ApplyBackdrop(const QString& name);

    // Settings overlay and About page
    void SettingsButton_Click();
    void CloseSettingsButton_Click();
    void SettingsPage_BackRequested();
    void SettingsPage_ThemeChanged(const QString& name);
    void SettingsPage_TransparencyChanged(const QString& name);
    void CloseSettingsOverlay();
    void BlockCoveredPointerInput(bool blocked);
    void AboutButton_Click();
    void KeepFocusOffCoveredViews(QWidget* focused);

    // Printing
    void PrintButton_Click();
    void StartPrintJob();
    void PrintJob_Sending(PrintProgressDialog* progress);
    void PrintJob_Finished(const PrintOutcome& outcome);
    // False, asking the user, while a job runs; the window closes once a stopped job has ended.
    bool MayCloseWhilePrinting();
    void AskBeforeClosingWhilePrinting();

    // Display scale
    void PageScroller_Loaded();
    void PageScroller_Unloaded();
    void RerenderPages();

    // Navigation
    void PageNumberBox_ValueChanged(double newValue);
    void NextPageButton_Click(QAbstractButton* sender);
    void PreviousPageButton_Click(QAbstractButton* sender);
    void PageScroller_ViewChanged(bool isIntermediate);
    void ScrollToPage(int32_t page, bool animate);
    void ScrollToRow(const PageRows& rows, int32_t row, bool animate);

    // Document sources
    void OpenButton_Click();
    void EmptyTabPanel_DragOver(QDragMoveEvent* event);
    void EmptyTabPanel_DragLeave();
    void EmptyTabPanel_Drop(QDropEvent* event);

    // Platform stand-ins first: the page view and every coroutine depend on them.
    UiDispatcher dispatcher;
    QThreadPool pool;
    std::unique_ptr<CoroutineScope> scope;

    std::map<TabItem*, std::shared_ptr<PdfTabInfo>> tabs;
    int32_t displayPageNumber = 0;
    int32_t displayPageCount = 0;
    QByteArray pendingActivationFile;
    QByteArray pendingPath;
    bool isLoadingDocument = false;
    bool isSwitchingTabs = false;
    bool zoomModeWasEnabled = false;
    bool isTwoPageMode = false;
    bool isClosing = false;
    uint64_t nextDocumentId = 1;

    bool isComponentLoaded = false;
    MainWindowElements ui;
    std::unique_ptr<PageView> view;
    std::unique_ptr<MainWindowBindings> bindings;
    std::unique_ptr<WindowAppearance> appearance;
    std::unique_ptr<QtOneShotTimer> ZoomTimer;
    std::unique_ptr<QtOneShotTimer> RerenderTimer;
    std::unique_ptr<ZoomSettling> zoomSettling;
    std::unique_ptr<DisplayScaleTracker> displayScale;
    FileOpenDialog fileDialog{this};
    PrintDialogs printChoice{this};
    std::unique_ptr<PrintRequest> printDocument;
    QPointer<QMessageBox> closeQuestion;
    // Whether the window closes when its print job ends: once it is stopped, or only once it was sent.
    enum class CloseWhenPrintEnds { No, Stopped, Sent };
    CloseWhenPrintEnds closeWhenPrintEnds = CloseWhenPrintEnds::No;
    std::function<void()> geometryGate;
    // Created last in construction and dropped last in teardown: every document goes before it.
    std::unique_ptr<MuPdfBaseContext> muPdf;
};

} // namespace Lirvo
