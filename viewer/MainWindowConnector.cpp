/*
 * Binds the window's loaded markup to its handlers. Each named element is looked up with
 * RequireElement and stored in the window's element set, and its signals are connected to the
 * window's methods through Forward. Forward holds the window by QPointer, so a signal that arrives
 * after the window is gone does nothing, and it swallows every exception so none leaves a Qt slot.
 * Connect also builds the page view once the scroller is found, and hands the page-number box and
 * the count label to the bindings as their targets.
 */
#include "viewer/MainWindowConnector.h"

#include "platform/CoroutineScope.h"
#include "platform/CoverBelow.h"
#include "platform/DropPanel.h"
#include "platform/PageNumberBox.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "platform/TabItem.h"
#include "platform/TabStrip.h"
#include "platform/TitleBarArea.h"
#include "viewer/MainWindow.h"
#include "viewer/MainWindowBindings.h"
#include "viewer/MarkupLoader.h"
#include "viewer/PageView.h"

#include <QAbstractButton>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>


namespace Lirvo {

namespace {

// Wraps a handler: it runs only while the window lives, and nothing it throws leaves the slot.
template <typename Handler>
auto Forward(MainWindow& window, Handler handler)
{
    // The weak pointer and the handler are captured by value. Each call checks the pointer first,
    // so a handler is never invoked on a destroyed window.
    return [weak = QPointer<MainWindow>(&window), handler](auto&&... args) {
        MainWindow* self = weak.data();
        if (!self)
            return;
        try {
            handler(*self, std::forward<decltype(args)>(args)...);
        } catch (...) {
        }
    };
}

} // namespace

void MainWindowConnector::Connect(MainWindow& w, QWidget* root)
{
    MainWindowElements& ui = w.ui;

    ui.BackgroundLayer = RequireElement<QFrame>(root, "BackgroundLayer");
    ui.MainWindowUI = RequireElement<QWidget>(root, "MainWindowUI");
    ui.AboutFrame = RequireElement<QFrame>(root, "AboutFrame");
    ui.SettingsOverlay = RequireElement<QWidget>(root, "SettingsOverlay");
    ui.SettingsFrame = RequireElement<QFrame>(root, "SettingsFrame");
    // Every connection uses the window as its context object, so Qt also cuts it when the window
    // is destroyed; Forward's check covers any call already queued.
    QObject::connect(RequireElement<QAbstractButton>(root, "CloseSettingsButton"), &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.CloseSettingsButton_Click(); }));
    QObject::connect(RequireElement<QAbstractButton>(root, "SettingsButton"), &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.SettingsButton_Click(); }));
    QObject::connect(RequireElement<QAbstractButton>(root, "AboutButton"), &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.AboutButton_Click(); }));
    ui.TitleBarArea = RequireElement<TitleBarArea>(root, "TitleBarArea");
    // The settings overlay leaves the title area in reach: the window stays movable and its own
    // buttons usable while the overlay is open.
    new CoverBelow(*ui.SettingsOverlay, *ui.TitleBarArea);

    // The scroller must be found before the page view is built below, since the view is made on
    // it.
    ui.PageScroller = RequireElement<PageScroller>(root, "PageScroller");
    QObject::connect(ui.PageScroller, &PageScroller::viewChanged, &w,
                     Forward(w, [](MainWindow& m, bool intermediate) { m.PageScroller_ViewChanged(intermediate); }));

    ui.EmptyTabPanel = RequireElement<DropPanel>(root, "EmptyTabPanel");
    QObject::connect(ui.EmptyTabPanel, &DropPanel::dragOver, &w,
                     Forward(w, [](MainWindow& m, QDragMoveEvent* e) { m.EmptyTabPanel_DragOver(e); }));
    QObject::connect(ui.EmptyTabPanel, &DropPanel::dragLeave, &w,
                     Forward(w, [](MainWindow& m) { m.EmptyTabPanel_DragLeave(); }));
    QObject::connect(ui.EmptyTabPanel, &DropPanel::dropped, &w,
                     Forward(w, [](MainWindow& m, QDropEvent* e) { m.EmptyTabPanel_Drop(e); }));

    // One forwarding lambda serves both open buttons, so either one runs the same handler.
    const auto openClicked = Forward(w, [](MainWindow& m, bool) { m.OpenButton_Click(); });
    ui.OpenButton = RequireElement<QAbstractButton>(root, "OpenButton");
    QObject::connect(ui.OpenButton, &QAbstractButton::clicked, &w, openClicked);
    QObject::connect(RequireElement<QAbstractButton>(root, "SecondOpenButton"), &QAbstractButton::clicked, &w, openClicked);
    ui.DropHint = RequireElement<QWidget>(root, "DropHint");

    // The page repeater and its layout are objects of the page view rather than widgets of the form.
    w.view = std::make_unique<PageView>(
        *ui.PageScroller, *w.scope, [&w] { return w.ShownTab(); }, [&w] { return w.isClosing; },
        [&w] { return w.BaseContext(); });
    // The repeater exists only once the page view is made, so this must follow its construction.
    // The view's callbacks capture the window by reference and read the shown tab, the closing
    // flag and the MuPDF context each time they are called.
    ui.PageRepeater = &w.view->repeater();

    ui.ZoomInButton = RequireElement<QAbstractButton>(root, "ZoomInButton");
    QObject::connect(ui.ZoomInButton, &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.ZoomInButton_Click(); }));
    ui.ZoomOutButton = RequireElement<QAbstractButton>(root, "ZoomOutButton");
    QObject::connect(ui.ZoomOutButton, &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.ZoomOutButton_Click(); }));
    ui.RotateButton = RequireElement<QAbstractButton>(root, "RotateButton");
    QObject::connect(ui.RotateButton, &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.RotateButton_Click(); }));
    ui.TwoPageButton = RequireElement<QAbstractButton>(root, "TwoPageButton");
    QObject::connect(ui.TwoPageButton, &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.TwoPageButton_Click(); }));

    // Each step button captures its own pointer and passes it to its handler.
    auto* previous = RequireElement<QAbstractButton>(root, "PreviousPageButton");
    QObject::connect(previous, &QAbstractButton::clicked, &w,
                     Forward(w, [previous](MainWindow& m, bool) { m.PreviousPageButton_Click(previous); }));
    auto* next = RequireElement<QAbstractButton>(root, "NextPageButton");
    QObject::connect(next, &QAbstractButton::clicked, &w,
                     Forward(w, [next](MainWindow& m, bool) { m.NextPageButton_Click(next); }));
    // The page steps have nothing to act on while no page is shown.
    const auto enablePageSteps = [previous, next](const MainWindow& m) {
        // Both buttons follow the page count and are enabled only while at least one page is
        // shown. For example, a count of 0 disables both, and a count of 3 enables both.
        previous->setEnabled(m.DisplayPageCount() > 0);
        next->setEnabled(m.DisplayPageCount() > 0);
    };
    // Applied once now, so the buttons start in the right state before the first property change.
    enablePageSteps(w);
    QObject::connect(&w, &MainWindow::propertyChanged, &w,
                     Forward(w, [enablePageSteps](MainWindow& m, QObject*, const QString& name) {
                         // Only page-count changes reach the buttons. Other names leave them
                         // alone, including the empty name, which the bindings treat as every
                         // property.
                         if (name == QLatin1String("DisplayPageCount"))
                             enablePageSteps(m);
                     }));

    ui.PageNumberBox = RequireElement<PageNumberBox>(root, "PageNumberBox");
    // Only the new value is passed on; the signal's old value is dropped.
    QObject::connect(ui.PageNumberBox, &PageNumberBox::valueChanged, &w,
                     Forward(w, [](MainWindow& m, double, double newValue) { m.PageNumberBox_ValueChanged(newValue); }));
    ui.PageCountRun = RequireElement<QLabel>(root, "PageCountRun");
    // The bindings write into these targets only from the window's first activation on.
    w.bindings->ConnectNumberBox(ui.PageNumberBox);
    w.bindings->ConnectText(ui.PageCountRun);

    ui.PrintButton = RequireElement<QAbstractButton>(root, "PrintButton");
    QObject::connect(ui.PrintButton, &QAbstractButton::clicked, &w,
                     Forward(w, [](MainWindow& m, bool) { m.PrintButton_Click(); }));

    ui.Tabs = RequireElement<TabStrip>(root, "Tabs");
    QObject::connect(ui.Tabs, &TabStrip::addTabButtonClicked, &w, Forward(w, [](MainWindow& m) { m.Tabs_AddTabButtonClick(); }));
    QObject::connect(ui.Tabs, &TabStrip::tabCloseRequested, &w,
                     Forward(w, [](MainWindow& m, TabItem* item) { m.Tabs_TabCloseRequested(item); }));
    // The strip's load signal is where the window opens what the start asked for, held in
    // startPath and startActivationFile until then.
    QObject::connect(ui.Tabs, &TabStrip::loaded, &w, Forward(w, [](MainWindow& m) { m.Tabs_Loaded(); }));
    QObject::connect(ui.Tabs, &TabStrip::selectionChanged, &w,
                     Forward(w, [](MainWindow& m, TabItem* previous, TabItem* current) {
                         m.Tabs_SelectionChanged(previous, current);
                     }));
}

} // namespace Lirvo
