#include "viewer/MainWindow.h"

#include "platform/CoroutineScope.h"
#include "platform/AppPaths.h"
#include "platform/OneShotTimer.h"
#include "platform/PageScroller.h"
#include "platform/SystemError.h"
#include "platform/TabStrip.h"
#include "platform/TitleBarArea.h"
#include "platform/WindowEdgeResizer.h"
#include "render/MuPdfBaseContext.h"
#include "render/PdfTabInfo.h"
#include "settings/SettingsManager.h"
#include "viewer/Activation.h"
#include "viewer/DisplayScaleTracker.h"
#include "viewer/MainWindowBindings.h"
#include "viewer/MainWindowConnector.h"
#include "viewer/MarkupLoader.h"
#include "viewer/PageView.h"
#include "viewer/PrintRequest.h"
#include "viewer/WindowAppearance.h"
#include "viewer/ZoomSettling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>

namespace Lirvo {

MainWindow::MainWindow(const QByteArrayList& arguments, QWidget* parent)
    : QWidget(parent), scope(std::make_unique<CoroutineScope>(dispatcher, pool))
{
    InitializeComponent();

    // Both settle bursts of changes: 200 ms of quiet before the pages are rendered anew.
    constexpr std::chrono::milliseconds SettleInterval = DisplayScaleTracker::RerenderDelay;
    ZoomTimer = std::make_unique<QtOneShotTimer>(SettleInterval);
    zoomSettling = std::make_unique<ZoomSettling>(
        *ZoomTimer, ZoomSettling::Host{[this] { return ShownTab(); }, [this] { return isLoadingDocument; },
                                       [this] { RenderPagesAsync(); }});
    RerenderTimer = std::make_unique<QtOneShotTimer>(SettleInterval);
    displayScale = std::make_unique<DisplayScaleTracker>(
        *RerenderTimer, DisplayScaleTracker::Host{[this] { return isClosing; }, [this] { return isLoadingDocument; },
                                                  [this] { return isSwitchingTabs; }, [this] { RerenderPages(); },
                                                  {}}); // the window's own device pixel ratio
    connect(ui.PageScroller, &PageScroller::loaded, this, [this] { PageScroller_Loaded(); });
    connect(ui.PageScroller, &PageScroller::unloaded, this, [this] { PageScroller_Unloaded(); });

    SetWindowIcon();
    SetTitleBar();
    appearance = std::make_unique<WindowAppearance>(*this, *ui.BackgroundLayer);
    ApplySavedAppearance();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { KeepFocusOffCoveredViews(now); });

    muPdf = std::make_unique<MuPdfBaseContext>();
    if (!*muPdf)
        throw SystemError(SystemError::MuPdfFailure, "cannot create the MuPDF context");

    ReadActivation(arguments);
    resize(1100, 800);
}

MainWindow::~MainWindow()
{
    displayScale->DetachDpiObserver();
    zoomSettling->CancelZoomRender();
    isClosing = true;
    // Handlers of the markup and of the application must not reach what the teardown releases.
    for (QObject* element : findChildren<QObject*>())
        QObject::disconnect(element, nullptr, this, nullptr);
    QObject::disconnect(qApp, nullptr, this, nullptr);
    for (auto& [item, tab] : tabs)
        tab->generation.advance();

    // No worker may still use a document or the context, and no coroutine may resume: the scope waits
    // for the pool and destroys every suspended coroutine here, releasing the tabs their frames hold.
    scope->close();
    dispatcher.close();

    // A print request may hold the last reference to a closed tab: it goes before the tabs.
    printChoice.CloseAll();
    printDocument.reset();
    view.reset(); // with it the bitmap cache
    zoomSettling.reset();
    ZoomTimer.reset();
    displayScale.reset();
    RerenderTimer.reset();
    bindings.reset();
    tabs.clear();
    muPdf.reset(); // every document has been dropped before the context
}

void MainWindow::InitializeComponent()
{
    if (isComponentLoaded)
        return;
    isComponentLoaded = true;

    bindings = std::make_unique<MainWindowBindings>();
    bindings->SetDataRoot(this);
    connect(this, &MainWindow::activated, this, [this] {
        if (bindings)
            bindings->Activated();
    });

    QWidget* content = LoadMarkupInto(*this, QStringLiteral(":/markup/MainWindow.ui"));
    MainWindowConnector::Connect(*this, content);
}

void MainWindow::Activate()
{
    show();
    raise();
    activateWindow();
    emit activated();
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        emit activated();
    return QWidget::event(e);
}

void MainWindow::DisplayPageNumber(int32_t value)
{
    if (value == displayPageNumber)
        return;
    displayPageNumber = value;
    emit propertyChanged(this, QStringLiteral("DisplayPageNumber"));
}

void MainWindow::DisplayPageCount(int32_t value)
{
    if (value == displayPageCount)
        return;
    displayPageCount = value;
    emit propertyChanged(this, QStringLiteral("DisplayPageCount"));
}

std::shared_ptr<PdfTabInfo> MainWindow::tabInfo(TabItem* item) const
{
    const auto found = tabs.find(item);
    return found == tabs.end() ? nullptr : found->second;
}

void MainWindow::ReadActivation(const QByteArrayList& arguments)
{
    const Activation activation = Lirvo::ReadActivation(arguments);
    if (activation.isFileActivation)
        pendingActivationFile = activation.activationFile;
    else
        pendingPath = activation.pendingPath;
}

void MainWindow::SetWindowIcon()
{
    // A missing icon file leaves the platform's default icon; the window works without it.
    const QString path = ApplicationAssetPath(QStringLiteral("logo.ico"));
    setWindowIcon(QFileInfo::exists(path) ? QIcon(path) : QIcon(QStringLiteral(":/markup/Assets/logo.png")));
}

void MainWindow::SetTitleBar()
{
    // The tab strip lives in the title area: the window draws its own title bar.
    setWindowFlag(Qt::FramelessWindowHint);
    new WindowEdgeResizer(this);
    const auto windowButton = [this](const char* name) { return findChild<QAbstractButton*>(QLatin1String(name)); };
    ConnectWindowButtons(windowButton("MinimizeButton"), windowButton("MaximizeButton"), windowButton("CloseButton"));
}

void MainWindow::ApplySavedAppearance()
{
    // The first use of the settings in a window run: they are read here.
    const SettingsManager& settings = SettingsManager::Instance();
    ApplyTheme(AppThemeName(settings.appTheme));
    ApplyBackdrop(TransparencyName(settings.transparency));
}

void MainWindow::ApplyTheme(const QString& name)
{
    appearance->ApplyTheme(name);
}

void MainWindow::ApplyBackdrop(const QString& name)
{
    appearance->ApplyBackdrop(name);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!MayCloseWhilePrinting()) {
        event->ignore();
        return;
    }
    MainWindow_Closed();
    event->accept();
}

void MainWindow::MainWindow_Closed()
{
    // From here no render pass starts and results still in flight are dropped on their return.
    isClosing = true;
    displayScale->DetachDpiObserver();
    zoomSettling->CancelZoomRender();
}

void MainWindow::PageScroller_Loaded()
{
    displayScale->AttachDpiObserver(ui.PageScroller->window()->windowHandle());
}

void MainWindow::PageScroller_Unloaded()
{
    displayScale->DetachDpiObserver();
}

void MainWindow::RerenderPages()
{
    ui.PageScroller->updateLayout();
    RenderPagesAsync();
}

std::shared_ptr<PdfTabInfo> MainWindow::ShownTab() const
{
    return tabInfo(ui.Tabs->selectedItem());
}

fz_context* MainWindow::BaseContext() const
{
    return muPdf ? muPdf->context() : nullptr;
}

void MainWindow::BindPagesToView(const std::vector<PageRecord>& pages)
{
    view->BindPagesToView(pages, isTwoPageMode);
}

void MainWindow::RenderPagesAsync()
{
    view->renderPump().RenderPagesAsync();
}

} // namespace Lirvo
