// The settings overlay and the About page on the real window: the overlay covers the main view, which
// stays visible but takes no pointer and no keyboard input until it closes, except the title area that
// moves the window and the window's own buttons; one Settings page at a time; the About page takes the main view's place and gives it back, with the window still movable
// and closable, and the tabs as they were.
#include "platform/FrameContent.h"
#include "viewer/AboutPage.h"
#include "viewer/SettingsPage.h"

#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

class WindowOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = StartWindow();
        ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
    }

    QAbstractButton* button(const char* name) const
    {
        return window->findChild<QAbstractButton*>(QLatin1String(name));
    }
    QWidget* element(const char* name) const { return window->findChild<QWidget*>(QLatin1String(name)); }
    QWidget* settingsContent() const { return FrameContent(*element("SettingsFrame")); }

    // A click as a person makes it: through the window at the widget's centre, hit-tested by Qt.
    void clickThroughWindow(QWidget* target)
    {
        const QPoint centre = target->mapTo(window.get(), target->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    // The main view's own window buttons (the About page has buttons of the same names).
    QAbstractButton* windowButton(const char* name) const
    {
        return element("TitleBarArea")->findChild<QAbstractButton*>(QLatin1String(name));
    }

    // What Qt's hit test finds under a point of `target`, in window coordinates: what a press there reaches.
    QWidget* hitAt(QWidget* target, QPoint point) const { return window->childAt(target->mapTo(window.get(), point)); }

    std::unique_ptr<MainWindow> window;
};

// Counts the presses a widget receives itself.
class PressCounter : public QObject {
public:
    explicit PressCounter(QWidget& watched) { watched.installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

TEST_F(WindowOverlayTest, TheOverlayBlocksPointerInputUntilItCloses)
{
    QAbstractButton* twoPages = button("TwoPageButton");
    button("SettingsButton")->click();
    EXPECT_TRUE(element("SettingsOverlay")->isVisible());
    EXPECT_TRUE(element("MainWindowUI")->isVisible()) << "the main view stays visible under the overlay";
    clickThroughWindow(twoPages);
    EXPECT_FALSE(twoPages->isChecked()) << "the click reached a covered control";

    button("CloseSettingsButton")->click();
    EXPECT_FALSE(element("SettingsOverlay")->isVisible());
    EXPECT_EQ(settingsContent(), nullptr);
    clickThroughWindow(twoPages);
    EXPECT_TRUE(twoPages->isChecked()) << "after closing, the same click works";
}

TEST_F(WindowOverlayTest, TheTitleAreaAndWindowButtonsStayUsableUnderTheOverlay)
{
    QWidget* titleArea = element("TitleBarArea");
    QAbstractButton* minimize = windowButton("MinimizeButton");
    QAbstractButton* maximize = windowButton("MaximizeButton");
    QAbstractButton* close = windowButton("CloseButton");
    QWidget* addTab = element("AddTabButton");
    QWidget* tabBar = element("TabBar");
    button("SettingsButton")->click();
    ASSERT_TRUE(element("SettingsOverlay")->isVisible());

    QAbstractButton* closeSettings = button("CloseSettingsButton");
    for (QAbstractButton* windowButton : {minimize, maximize, close, closeSettings}) {
        SCOPED_TRACE(windowButton->objectName().toStdString());
        EXPECT_TRUE(windowButton->isVisible() && windowButton->isEnabled());
        EXPECT_EQ(hitAt(windowButton, windowButton->rect().center()), windowButton) << "covered";
    }
    // The tabs take no click while the overlay is open; a press on them, as on the free part of the
    // title area, reaches the title area, which moves the window.
    const QPoint freeTitlePoint(minimize->geometry().left() - 4, titleArea->height() / 2);
    ASSERT_EQ(titleArea->childAt(freeTitlePoint), nullptr) << "the point is on a child, not the title area";
    EXPECT_EQ(hitAt(titleArea, freeTitlePoint), titleArea);
    EXPECT_EQ(hitAt(tabBar, tabBar->rect().center()), titleArea);
    PressCounter titlePresses(*titleArea);
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, titleArea->mapTo(window.get(), freeTitlePoint));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, titleArea->mapTo(window.get(), freeTitlePoint));
    EXPECT_EQ(titlePresses.presses, 1) << "a press on the title area did not reach it";

    clickThroughWindow(addTab);
    EXPECT_EQ(window->elements().Tabs->count(), 1) << "the click reached the covered add-tab button";
    clickThroughWindow(button("TwoPageButton"));
    EXPECT_FALSE(button("TwoPageButton")->isChecked()) << "the click reached a covered control";

    clickThroughWindow(maximize);
    EXPECT_TRUE(WaitFor([&] { return window->isMaximized(); }));
    clickThroughWindow(maximize);
    EXPECT_TRUE(WaitFor([&] { return !window->isMaximized(); }));
    EXPECT_TRUE(element("SettingsOverlay")->isVisible()) << "the window buttons leave the overlay open";
    clickThroughWindow(close);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowOverlayTest, OpeningTwiceLeavesOnePageAndTheBackButtonCloses)
{
    button("SettingsButton")->click();
    QWidget* first = settingsContent();
    button("SettingsButton")->click();
    QWidget* second = settingsContent();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(window->findChildren<SettingsPage*>().size(), 1);

    second->findChild<QAbstractButton*>(QStringLiteral("SettingsBackButton"))->click();
    EXPECT_FALSE(element("SettingsOverlay")->isVisible());
    EXPECT_EQ(settingsContent(), nullptr);
    EXPECT_FALSE(element("MainWindowUI")->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCoreApplication::processEvents(); // the released pages go
    EXPECT_TRUE(window->findChildren<SettingsPage*>().isEmpty());
}

TEST_F(WindowOverlayTest, KeyboardFocusStaysOffTheCoveredView)
{
    QWidget* mainView = element("MainWindowUI");
    window->elements().PageNumberBox->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == window->elements().PageNumberBox; }));
    button("SettingsButton")->click();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_FALSE(mainView->isAncestorOf(focused)) << focused->objectName().toStdString();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    button("CloseSettingsButton")->click();

    window->elements().PageNumberBox->setFocus();
    button("AboutButton")->click();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_FALSE(mainView->isAncestorOf(focused)) << "focus left on a hidden control";
}

TEST_F(WindowOverlayTest, TheAboutPageRoundTripKeepsTheTabs)
{
    TabStrip& strip = *window->elements().Tabs;
    ASSERT_EQ(strip.count(), 1);
    QWidget* aboutFrame = element("AboutFrame");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        button("AboutButton")->click();
        EXPECT_FALSE(element("MainWindowUI")->isVisible());
        EXPECT_TRUE(aboutFrame->isVisible());
        auto* page = qobject_cast<AboutPage*>(FrameContent(*aboutFrame));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("AboutScroller"))->isVisible());

        page->backButton()->click();
        EXPECT_FALSE(aboutFrame->isVisible());
        EXPECT_EQ(FrameContent(*aboutFrame), nullptr);
        EXPECT_TRUE(element("MainWindowUI")->isVisible());
        QCoreApplication::processEvents();
        EXPECT_EQ(strip.count(), 1) << "no further start tab";
    }
}

TEST_F(WindowOverlayTest, TheWindowCanBeClosedFromTheAboutPage)
{
    button("AboutButton")->click();
    auto* page = qobject_cast<AboutPage*>(FrameContent(*element("AboutFrame")));
    ASSERT_NE(page, nullptr);
    QAbstractButton* close = page->findChild<QAbstractButton*>(QStringLiteral("CloseButton"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    clickThroughWindow(close);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
