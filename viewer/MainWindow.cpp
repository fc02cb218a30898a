#include "viewer/MainWindow.h"

#include "platform/Activation.h"
#include "platform/AppPaths.h"
#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "platform/SystemError.h"
#include "platform/TabStrip.h"
#include "platform/WindowEdgeResizer.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindowBindings.h"
#include "viewer/MainWindowConnector.h"
#include "viewer/MarkupLoader.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QVBoxLayout>
#include <QWindow>

namespace Lirvo {

MainWindow::MainWindow(const QStringList& arguments, QWidget* parent) : QWidget(parent)
{
    InitializeComponent();

    SetWindowIcon();

    // The tab strip lives in the title area: the window draws its own title bar.
    setWindowFlag(Qt::FramelessWindowHint);
    new WindowEdgeResizer(this);
    const auto windowButton = [this](const char* name) { return findChild<QAbstractButton*>(QLatin1String(name)); };
    if (QAbstractButton* minimize = windowButton("MinimizeButton"))
        connect(minimize, &QAbstractButton::clicked, this, &QWidget::showMinimized);
    if (QAbstractButton* maximize = windowButton("MaximizeButton"))
        connect(maximize, &QAbstractButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    if (QAbstractButton* close = windowButton("CloseButton"))
        connect(close, &QAbstractButton::clicked, this, &QWidget::close);

    if (!muPdf)
        throw SystemError(SystemError::MuPdfFailure, "cannot create the MuPDF context");

    ReadActivation(arguments);
    resize(1100, 800);
}

MainWindow::~MainWindow()
{
    isClosing = true;
    for (auto& [item, tab] : tabs)
        tab->generation.fetch_add(1);

    // No worker may still use a document or the context: drain the pool, then let every suspended
    // resumption run here on the UI thread; each finds its work stale and lets its tab go.
    pool.waitForDone();
    dispatcher.deliverPending();
    pool.waitForDone();
    dispatcher.close();

    if (ui.PageRepeater)
        ui.PageRepeater->setLayout(nullptr);
    pageLayout.SetInvalidateMeasureHandler({});
    bitmapCache.Clear();
    bindings.reset();
    tabs.clear();
    // muPdf, declared first, goes last: every document has been dropped before the context.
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

    QWidget* content = LoadMarkup(QStringLiteral(":/markup/MainWindow.ui"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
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

void MainWindow::ReadActivation(const QStringList& arguments)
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

void MainWindow::closeEvent(QCloseEvent* event)
{
    MainWindow_Closed();
    event->accept();
}

void MainWindow::MainWindow_Closed()
{
    // From here no render pass starts and results still in flight are dropped on their return.
    isClosing = true;
}

float MainWindow::ZoomFactor() const
{
    return float(ui.PageScroller->zoomFactor());
}

double MainWindow::VerticalOffset() const
{
    return ui.PageScroller->verticalOffset();
}

double MainWindow::ViewportHeight() const
{
    return ui.PageScroller->viewportHeight();
}

float MainWindow::RepeaterOffsetY() const
{
    return float(ui.PageRepeater->actualOffset().y());
}

bool MainWindow::IsShownTab(const PdfTabInfo& tab) const
{
    return ShownTab().get() == &tab;
}

std::optional<double> MainWindow::RasterizationScale() const
{
    const QWindow* handle = window()->windowHandle();
    if (!handle)
        return std::nullopt;
    return handle->devicePixelRatio();
}

void MainWindow::RefreshPageElement(int32_t index)
{
    if (PageElement* element = ui.PageRepeater->tryGetElement(index))
        UpdatePageElement(element, index);
}

} // namespace Lirvo
