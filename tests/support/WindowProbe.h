#pragma once

// Probes for tests that drive the real main window headless: start it as the application object does,
// wait for loads and renders through the event loop, and read what the page view shows.

#include "layout/PdfPageLayout.h"
#include "platform/DropPanel.h"
#include "platform/PageNumberBox.h"
#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "platform/TabItem.h"
#include "platform/TabStrip.h"
#include "render/PdfTabInfo.h"
#include "render/RenderPlan.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"

#include "PdfFixtures.h"
#include "QtTestApplication.h"

#include <QByteArrayList>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LirvoTest {

// Generous: a sanitizer build on a busy machine is slow; a passing run never waits this long.
constexpr int kProbeWaitMs = 60000;

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kProbeWaitMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Constructed, initialised a second time and activated, as the application object starts it.
inline std::unique_ptr<Lirvo::MainWindow> StartWindow(const QByteArrayList& arguments)
{
    EnsureApplication();
    auto window = std::make_unique<Lirvo::MainWindow>(arguments);
    window->InitializeComponent();
    window->Activate();
    (void)QTest::qWaitForWindowExposed(window.get());
    return window;
}

// Started with the path named by text, encoded as the process would have got it.
inline std::unique_ptr<Lirvo::MainWindow> StartWindow(const QString& argument = {})
{
    QByteArrayList arguments{"lirvo"};
    if (!argument.isNull())
        arguments << QFile::encodeName(argument);
    return StartWindow(arguments);
}

// The message the window shows (at a print job's end, say), taken away once read; empty when there is
// none. `icon`, when given, receives the message's icon.
inline QString TakeMessage(Lirvo::MainWindow& window, QMessageBox::Icon* icon = nullptr)
{
    QMessageBox* box = window.findChild<QMessageBox*>();
    if (!box)
        return {};
    const QString text = box->text();
    if (icon)
        *icon = box->icon();
    delete box;
    return text;
}

inline Lirvo::TabItem* SelectedItem(const Lirvo::MainWindow& window)
{
    return window.elements().Tabs->selectedItem();
}

inline std::shared_ptr<Lirvo::PdfTabInfo> ShownTab(const Lirvo::MainWindow& window)
{
    return window.tabInfo(SelectedItem(window));
}

// The shown tab has its page records (its geometry load has ended well).
inline bool ShownTabHasPages(const Lirvo::MainWindow& window, int32_t pageCount)
{
    const auto tab = ShownTab(window);
    return !window.isLoading() && tab && tab->pageCount == pageCount
        && tab->pages.size() == size_t(pageCount);
}

// The pages of the shown tab that meet the viewport, as the render plan finds them.
inline Lirvo::RenderPlanRange VisibleRange(const Lirvo::MainWindow& window)
{
    const auto tab = ShownTab(window);
    if (!tab)
        return {};
    return BuildRenderPlan(window.pageView(), tab->pageCount).range;
}

// Every visible page's element holds a bitmap at full opacity.
inline bool VisiblePagesShown(const Lirvo::MainWindow& window)
{
    const Lirvo::RenderPlanRange range = VisibleRange(window);
    if (range.lastVisible < range.firstVisible)
        return false;
    for (int32_t i = range.firstVisible; i <= range.lastVisible; ++i) {
        const Lirvo::PageElement* element = window.elements().PageRepeater->tryGetElement(i);
        if (!element || !element->bitmap() || element->opacity() != 1.0)
            return false;
    }
    return true;
}

// What the view shows and the pump knows of each visible page, for a failure message.
inline std::string DescribeVisiblePages(const Lirvo::MainWindow& window)
{
    const auto tab = ShownTab(window);
    if (!tab)
        return "no tab shown";
    const Lirvo::RenderPlanRange range = VisibleRange(window);
    std::string text = "loading=" + std::to_string(window.isLoading())
        + " pumpRunning=" + std::to_string(window.pageView().renderPump().isRunning())
        + " pages=" + std::to_string(tab->pages.size()) + " visible=" + std::to_string(range.firstVisible) + ".."
        + std::to_string(range.lastVisible);
    for (int32_t i = range.firstVisible; i <= range.lastVisible && size_t(i) < tab->pages.size(); ++i) {
        const Lirvo::PageRecord& page = tab->pages[size_t(i)];
        const Lirvo::PageElement* element = window.elements().PageRepeater->tryGetElement(i);
        text += "\n page " + std::to_string(i) + ": state=" + std::to_string(int(page.state))
            + " hasBitmap=" + std::to_string(page.hasBitmap) + " inFlight=" + std::to_string(page.renderInFlight)
            + " level=" + std::to_string(page.bitmapScaleLevel) + " element="
            + (element ? "bitmap=" + std::to_string(element->bitmap() != nullptr) + " opacity="
                             + std::to_string(element->opacity())
                       : std::string("none"));
    }
    return text;
}

// The pump is idle and every visible page has either been rendered or has failed.
inline bool VisiblePagesSettled(const Lirvo::MainWindow& window)
{
    if (window.isLoading() || window.pageView().renderPump().isRunning())
        return false;
    const auto tab = ShownTab(window);
    if (!tab)
        return true;
    const Lirvo::RenderPlanRange range = VisibleRange(window);
    for (int32_t i = range.firstVisible; i <= range.lastVisible && size_t(i) < tab->pages.size(); ++i) {
        const Lirvo::PageRenderState state = tab->pages[size_t(i)].state;
        if (state != Lirvo::PageRenderState::Rendered && state != Lirvo::PageRenderState::Failed)
            return false;
    }
    return true;
}

// What the page view shows now, in viewport pixels.
inline QImage GrabViewport(const Lirvo::MainWindow& window)
{
    return window.elements().PageScroller->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Page `index`'s rectangle in viewport coordinates, cut to the viewport.
inline QRectF PageRectInViewport(const Lirvo::MainWindow& window, int32_t index)
{
    const Lirvo::PageScroller* scroller = window.elements().PageScroller;
    const Lirvo::LayoutRect r = window.pageView().PageLayout().pageRects().at(size_t(index));
    const QRectF area = scroller->mapRectToViewport(QRectF(r.X, r.Y, r.Width, r.Height));
    return area & QRectF(QPointF(0, 0), QSizeF(scroller->viewport()->size()));
}

inline bool SameColour(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The box of what is not white on a sheet; empty when the sheet is blank.
inline QRect InkedRect(const QImage& sheet)
{
    int left = sheet.width(), right = -1, top = sheet.height(), bottom = -1;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            if (!SameColour(sheet.pixelColor(x, y), Qt::white, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(left, top, right - left + 1, bottom - top + 1);
}

// The tab's close button on the strip, as a person clicks it.
inline void ClickCloseButton(Lirvo::TabStrip& strip, Lirvo::TabItem* item)
{
    const int index = strip.indexOf(item);
    QWidget* button = strip.tabBar()->tabButton(index, QTabBar::RightSide);
    if (!button)
        button = strip.tabBar()->tabButton(index, QTabBar::LeftSide);
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace LirvoTest
