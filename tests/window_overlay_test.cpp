// The settings overlay and the About page on the real window: the overlay covers the main view, which
// stays visible but takes no pointer and no keyboard input until it closes; one Settings page at a
// time; the About page takes the main view's place and gives it back, with the window still movable
// and closable, and the tabs as they were.
#include "platform/FrameContent.h"
#include "viewer/AboutPage.h"
#include "viewer/SettingsPage.h"

#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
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

    std::unique_ptr<MainWindow> window;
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
