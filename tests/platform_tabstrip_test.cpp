/*
 * Tests a tab strip that keeps TabItem objects matched to the tabs of its QTabBar. The fixture
 * records every selectionChanged pair, so tests can count changes rather than only read the
 * current selection. The tests cover selection when tabs are inserted or removed, deletion of a
 * removed item once the event loop runs, close and add buttons that only report, items that follow
 * tab moves and header or icon changes, and the loaded state on show.
 */
#include "platform/TabItem.h"
#include "platform/TabStrip.h"

#include "support/QtTestApplication.h"

#include <QAbstractButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

class TabStripTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    void SetUp() override
    {
        // Records each (previous, current) pair in order; a test checks both the count and the
        // values.
        QObject::connect(&strip, &TabStrip::selectionChanged, [this](TabItem* previous, TabItem* current) {
            changes.push_back({previous, current});
        });
    }

    // Appends a new item at the end of the strip and returns it.
    TabItem* add(const QString& header)
    {
        auto* item = new TabItem(header);
        strip.appendItem(item);
        return item;
    }

    struct Change {
        TabItem* previous;
        TabItem* current;
    };
    TabStrip strip;
    std::vector<Change> changes;
};

// Only the first insert selects. Inserting at the front shifts the current index, yet the selected
// item stays the same, so nothing is reported. Selecting the already selected item also reports
// nothing.
TEST_F(TabStripTest, FirstInsertSelectsOnceAndLaterInsertsDoNotChangeTheSelection)
{
    TabItem* a = add("A");
    ASSERT_EQ(changes.size(), size_t(1));
    EXPECT_EQ(changes[0].previous, nullptr);
    EXPECT_EQ(changes[0].current, a);
    EXPECT_EQ(strip.selectedItem(), a);
    TabItem* b = add("B");
    auto* front = new TabItem("front");
    strip.insertItem(0, front); // shifts the current index: not a change of the selected item
    EXPECT_EQ(changes.size(), size_t(1));
    EXPECT_EQ(strip.selectedItem(), a);
    EXPECT_EQ(strip.items(), (std::vector<TabItem*>{front, a, b}));
    strip.setSelectedItem(b);
    ASSERT_EQ(changes.size(), size_t(2));
    EXPECT_EQ(changes[1].previous, a);
    EXPECT_EQ(changes[1].current, b);
    strip.setSelectedItem(b);
    EXPECT_EQ(changes.size(), size_t(2));
}

// Removing a tab to the left moves the selected tab's index from 2 to 1 without a report. Removing
// an item not in the strip returns false. A QPointer shows that deletion happens later, from the
// event loop.
TEST_F(TabStripTest, RemovingATabLeftOfTheSelectedOneIsNoSelectionChange)
{
    TabItem* a = add("A");
    add("B");
    TabItem* c = add("C");
    strip.setSelectedItem(c);
    changes.clear();
    QPointer<TabItem> removed(a);
    ASSERT_TRUE(strip.removeItem(a));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(strip.selectedItem(), c);
    EXPECT_EQ(strip.tabBar()->currentIndex(), 1);
    EXPECT_FALSE(strip.removeItem(a)) << "no longer in the strip";
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.isNull(); })); // deleted once control returns to the loop
}

// Removing the selected last tab selects its neighbour, and the removed item can still be read
// while the report is handled. Removing the only remaining tab reports nullptr as the new
// selection.
TEST_F(TabStripTest, RemovingTheSelectedTabSelectsANeighbourAndTheLastLeavesNone)
{
    TabItem* a = add("A");
    TabItem* b = add("B");
    strip.setSelectedItem(b);
    changes.clear();
    ASSERT_TRUE(strip.removeItem(b));
    ASSERT_EQ(changes.size(), size_t(1));
    EXPECT_EQ(changes[0].previous, b) << "the removed item is still valid while reported";
    EXPECT_EQ(changes[0].current, a);
    EXPECT_EQ(changes[0].previous->header(), QString("B"));
    ASSERT_TRUE(strip.removeItem(a));
    ASSERT_EQ(changes.size(), size_t(2));
    EXPECT_EQ(changes[1].previous, a);
    EXPECT_EQ(changes[1].current, nullptr);
    EXPECT_EQ(strip.selectedItem(), nullptr);
    EXPECT_EQ(strip.count(), 0);
}

TEST_F(TabStripTest, CloseButtonAndAddButtonReportTheirItems)
{
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    add("A");
    TabItem* b = add("B");
    QSignalSpy closes(&strip, &TabStrip::tabCloseRequested);
    QSignalSpy adds(&strip, &TabStrip::addTabButtonClicked);
    // Styles place the close button on either side, so both sides are tried.
    QWidget* close = strip.tabBar()->tabButton(1, QTabBar::RightSide);
    if (!close)
        close = strip.tabBar()->tabButton(1, QTabBar::LeftSide);
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_EQ(closes.count(), 1);
    EXPECT_EQ(closes.at(0).at(0).value<TabItem*>(), b);
    EXPECT_EQ(strip.count(), 2) << "closing is the window's decision";
    QTest::mouseClick(strip.addButton(), Qt::LeftButton);
    EXPECT_EQ(adds.count(), 1);
}

// Moving tab 0 to 2 reorders items and the selection follows item a. Header and icon changes show
// on the tab at a's new index. An index past the end gives nullptr.
TEST_F(TabStripTest, ItemsFollowMovesAndHeaderChanges)
{
    TabItem* a = add("A");
    TabItem* b = add("B");
    TabItem* c = add("C");
    strip.tabBar()->moveTab(0, 2);
    EXPECT_EQ(strip.items(), (std::vector<TabItem*>{b, c, a}));
    EXPECT_EQ(strip.selectedItem(), a);
    a->setHeader("report.pdf");
    a->setIcon(QIcon(QPixmap(16, 16)));
    EXPECT_EQ(strip.tabBar()->tabText(2), QString("report.pdf"));
    EXPECT_FALSE(strip.tabBar()->tabIcon(2).isNull());
    EXPECT_EQ(strip.indexOf(a), 2);
    EXPECT_EQ(strip.itemAt(5), nullptr);
}

// The strip is not loaded until it is shown.
TEST_F(TabStripTest, LoadedWhenShown)
{
    QSignalSpy loaded(&strip, &TabStrip::loaded);
    EXPECT_FALSE(strip.isLoaded());
    strip.show();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(strip.isLoaded());
}

} // namespace
