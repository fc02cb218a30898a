// The two views over the main one: the settings overlay, which covers the main view below its title
// area while it stays visible, and the About page, which takes its place.
#include "platform/FrameContent.h"
#include "platform/TabStrip.h"
#include "platform/TitleBarArea.h"
#include "viewer/AboutPage.h"
#include "viewer/MainWindow.h"
#include "viewer/SettingsPage.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

namespace Lirvo {

namespace {

// The first widget inside `container` that takes keyboard focus, else the container itself.
void FocusFirstIn(QWidget& container)
{
    for (QWidget* next = container.nextInFocusChain(); next && next != &container; next = next->nextInFocusChain()) {
        if (container.isAncestorOf(next) && next->isVisibleTo(&container) && next->isEnabled()
            && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    container.setFocus(Qt::OtherFocusReason);
}

} // namespace

void MainWindow::SettingsButton_Click()
{
    auto* page = new SettingsPage();
    page->InitializeComponent();
    // The page holds the window only weakly: the window's frame owns the page, not the reverse.
    const QPointer<MainWindow> weak(this);
    connect(page, &SettingsPage::BackRequested, page, [weak](QObject*) {
        if (weak)
            weak->SettingsPage_BackRequested();
    });
    connect(page, &SettingsPage::ThemeChanged, page, [weak](QObject*, const QString& name) {
        if (weak)
            weak->SettingsPage_ThemeChanged(name);
    });
    connect(page, &SettingsPage::TransparencyChanged, page, [weak](QObject*, const QString& name) {
        if (weak)
            weak->SettingsPage_TransparencyChanged(name);
    });
    SetFrameContent(*ui.SettingsFrame, page);
    ui.SettingsOverlay->setVisible(true);
    BlockCoveredPointerInput(true);
    FocusFirstIn(*page);
}

void MainWindow::CloseSettingsButton_Click()
{
    CloseSettingsOverlay();
}

void MainWindow::SettingsPage_BackRequested()
{
    CloseSettingsOverlay();
}

void MainWindow::CloseSettingsOverlay()
{
    SetFrameContent(*ui.SettingsFrame, nullptr);
    ui.SettingsOverlay->setVisible(false);
    BlockCoveredPointerInput(false);
}

void MainWindow::BlockCoveredPointerInput(bool blocked)
{
    // The overlay leaves the title area uncovered: it still moves the window and its window buttons
    // still act, but its tabs take no click (a press on them moves the window too).
    for (QWidget* part : ui.MainWindowUI->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (part != ui.TitleBarArea)
            part->setAttribute(Qt::WA_TransparentForMouseEvents, blocked);
    ui.Tabs->setAttribute(Qt::WA_TransparentForMouseEvents, blocked);
}

void MainWindow::SettingsPage_ThemeChanged(const QString& name)
{
    ApplyTheme(name);
}

void MainWindow::SettingsPage_TransparencyChanged(const QString& name)
{
    ApplyBackdrop(name);
}

void MainWindow::AboutButton_Click()
{
    ui.MainWindowUI->setVisible(false);
    ui.AboutFrame->setVisible(true);
    auto* page = new AboutPage();
    SetFrameContent(*ui.AboutFrame, page);
    page->backButton()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::KeepFocusOffCoveredViews(QWidget* focused)
{
    // Keys must not reach controls the user cannot see or reach: while the overlay covers the main
    // view, focus that lands there goes back to the overlay.
    if (focused && ui.SettingsOverlay->isVisible() && ui.MainWindowUI->isAncestorOf(focused))
        FocusFirstIn(*ui.SettingsOverlay);
}

} // namespace Lirvo
