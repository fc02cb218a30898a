#pragma once

#include "layout/PdfPageLayout.h"
#include "platform/FileOpenDialog.h"
#include "platform/FireAndForget.h"
#include "platform/Task.h"
#include "platform/UiDispatcher.h"
#include "render/BitmapCache.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageRecord.h"
#include "render/RenderViewState.h"
#include "viewer/MainWindowElements.h"
#include "viewer/PageLayoutAdapter.h"

#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QDragMoveEvent;
class QDropEvent;

namespace Lirvo {

class MainWindowBindings;
class PageElement;
class PdfTabInfo;
class TabItem;

// The program's one window and the owner of all viewer state: the tabs and their documents, the
// MuPDF context, the flags that keep loading, tab switching and rendering apart, the bitmap cache and
// the page view. Everything runs on the UI thread; work leaves it only for page geometry and page
// rendering, on the window's own thread pool, and comes back through the window's dispatcher.
//
// Teardown order (the destructor): closing is marked, every tab's generation advances, the pool is
// drained, suspended resumptions are delivered on the UI thread (they find their work stale and let
// their tabs go there), then the cache, the tabs (each dropping its document) and only then the
// MuPDF context are released.
class MainWindow : public QWidget, public RenderViewState {
    Q_OBJECT

public:
    // `arguments` is the process's command line as started (element 0 is the program). Throws
    // SystemError when the markup or the MuPDF context cannot be made.
    explicit MainWindow(const QStringList& arguments, QWidget* parent = nullptr);
    ~MainWindow() override;

    void InitializeComponent();

    // Shows and activates the window; the first activation applies the bindings.
    void Activate();

    int32_t DisplayPageNumber() const { return displayPageNumber; }
    void DisplayPageNumber(int32_t value);
    int32_t DisplayPageCount() const { return displayPageCount; }
    void DisplayPageCount(int32_t value);

    const MainWindowElements& elements() const { return ui; }
    std::shared_ptr<PdfTabInfo> tabInfo(TabItem* item) const;
    const QString& pendingPathForTest() const { return pendingPath; }
    const QString& pendingActivationFileForTest() const { return pendingActivationFile; }
    bool isLoadingDocumentForTest() const { return isLoadingDocument; }
    bool isRenderPumpRunningForTest() const { return isRenderPumpRunning; }
    BitmapCache& bitmapCacheForTest() { return bitmapCache; }
    // Replaces the file dialog of the open buttons (tests).
    void setFilePicker(FileOpenDialog::Picker picker) { fileDialog.setPicker(std::move(picker)); }
    // Holds page-geometry workers at their start until the returned function is called (race tests).
    void setGeometryGate(std::function<void()> gate) { geometryGate = std::move(gate); }

    // Document sources.
    static bool IsPdfFile(const QString& path);
    FireAndForget OpenFileAsync(QString path);
    void OpenPathAsync(QString path);

    // RenderViewState
    float ZoomFactor() const override;
    double VerticalOffset() const override;
    double ViewportHeight() const override;
    float RepeaterOffsetY() const override;
    const PdfPageLayout& PageLayout() const override { return pageLayout; }
    int32_t LayoutRotation() const override { return layoutRotation; }
    bool IsShownTab(const PdfTabInfo& tab) const override;
    bool IsClosing() const override { return isClosing; }
    std::optional<double> RasterizationScale() const override;
    void RefreshPageElement(int32_t index) override;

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
    void ReadActivation(const QStringList& arguments);
    void SetWindowIcon();
    void MainWindow_Closed();

    // Document loading
    bool BeginDocumentLoad();
    void EndDocumentLoad();
    Task LoadPageGeometryAsync(std::shared_ptr<PdfTabInfo> tab);

    // Tabs
    void Tabs_Loaded();
    void Tabs_AddTabButtonClick();
    void Tabs_SelectionChanged(TabItem* previous, TabItem* current);
    void Tabs_TabCloseRequested(TabItem* item);
    std::shared_ptr<PdfTabInfo> ShownTab() const;
    void EmptyPageView();

    // Page view binding
    void BindPagesToView(const std::vector<PageRecord>& pages);
    void UpdatePageElement(PageElement* element, int64_t index);
    void PageRepeater_ElementClearing(PageElement* element);

    // Navigation
    void PageNumberBox_ValueChanged(double newValue);
    void NextPageButton_Click(QAbstractButton* sender);
    void PreviousPageButton_Click(QAbstractButton* sender);
    void PageScroller_ViewChanged(bool isIntermediate);

    // Document sources
    void OpenButton_Click();
    void EmptyTabPanel_DragOver(QDragMoveEvent* event);
    void EmptyTabPanel_DragLeave();
    void EmptyTabPanel_Drop(QDropEvent* event);

    // Render pump
    FireAndForget RenderPagesAsync();

    MuPdfBaseContext muPdf;
    std::map<TabItem*, std::shared_ptr<PdfTabInfo>> tabs;
    int32_t displayPageNumber = 0;
    int32_t displayPageCount = 0;
    QString pendingActivationFile;
    QString pendingPath;
    bool isLoadingDocument = false;
    bool isSwitchingTabs = false;
    bool zoomModeWasEnabled = false;
    bool isTwoPageMode = false;
    bool isRenderPumpRunning = false;
    bool isRerenderRequested = false;
    bool isClosing = false;
    int32_t layoutRotation = 0;
    uint64_t nextDocumentId = 1;
    BitmapCache bitmapCache;

    bool isComponentLoaded = false;
    MainWindowElements ui;
    Lirvo::PdfPageLayout pageLayout;
    PageLayoutAdapter pageLayoutAdapter{pageLayout};
    std::unique_ptr<MainWindowBindings> bindings;
    UiDispatcher dispatcher;
    QThreadPool pool;
    FileOpenDialog fileDialog{this};
    std::function<void()> geometryGate;
};

} // namespace Lirvo
