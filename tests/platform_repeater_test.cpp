#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "platform/RepeaterLayout.h"

#include "support/QtTestApplication.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace Lirvo;

namespace {

// A column of equal items: item k at y = k × (height + gap), x = 0.
class ColumnLayout : public RepeaterLayout {
public:
    QSizeF layoutItems(double availableWidth) override
    {
        ++passes;
        lastWidth = availableWidth;
        return QSizeF(width, count > 0 ? count * (height + gap) - gap : 0.0);
    }
    qsizetype rectCount() const override { return count; }
    QRectF itemRect(qsizetype index) const override { return QRectF(0, index * (height + gap), width, height); }

    qsizetype count = 0;
    double width = 400, height = 200, gap = 10;
    int passes = 0;
    double lastWidth = 0;
};

std::vector<qsizetype> range(qsizetype first, qsizetype last)
{
    std::vector<qsizetype> result;
    for (qsizetype i = first; i <= last; ++i)
        result.push_back(i);
    return result;
}

std::shared_ptr<const QImage> solid(QColor colour)
{
    auto image = std::make_shared<QImage>(40, 20, QImage::Format_ARGB32_Premultiplied);
    image->fill(colour);
    return image;
}

class RepeaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    void SetUp() override
    {
        scroller.setFrameShape(QFrame::NoFrame);
        scroller.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.resize(400, 300);
        scroller.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroller));
        repeater->setLayout(&layout);
        QObject::connect(repeater, &PageRepeater::elementPrepared, [this](qsizetype index, PageElement* element) {
            prepared.push_back(index);
            EXPECT_EQ(element->index(), index);
            EXPECT_EQ(element->bitmap(), nullptr) << "an element never arrives with an old bitmap";
            seen.insert(element);
        });
        QObject::connect(repeater, &PageRepeater::elementClearing, [this](PageElement* element) {
            cleared.push_back(element->index());
        });
    }

    void TearDown() override
    {
        // The layout goes before the scroller (and with it the repeater).
        repeater->setLayout(nullptr);
    }

    void bind(qsizetype count)
    {
        layout.count = count;
        repeater->setItemCount(count);
        repeater->updateLayout();
    }

    ColumnLayout layout;
    PageScroller scroller;
    PageRepeater* repeater = new PageRepeater(&scroller);
    std::vector<qsizetype> prepared, cleared;
    std::set<PageElement*> seen;
};

TEST_F(RepeaterTest, UpdateLayoutIsSynchronousAndRealisesOnlyItemsMeetingTheRealisationRect)
{
    bind(100);
    // Viewport 0..300, one viewport height of margin: -300..600. Items start every 210.
    EXPECT_EQ(repeater->realizedIndices(), range(0, 2));
    EXPECT_EQ(prepared, range(0, 2));
    EXPECT_NE(repeater->tryGetElement(2), nullptr);
    EXPECT_EQ(repeater->tryGetElement(3), nullptr);
    EXPECT_EQ(scroller.extent(), QSizeF(400, 100 * 210 - 10));
    EXPECT_EQ(layout.lastWidth, 400.0) << "the layout width is the viewport's";
}

TEST_F(RepeaterTest, ScrollingRecyclesElementsBeforeTheViewChangeIsReported)
{
    bind(100);
    prepared.clear();
    bool checkedInHandler = false;
    QObject::connect(&scroller, &PageScroller::viewChanged, [&](bool) {
        // The window's handler finds the new items realised.
        checkedInHandler = repeater->tryGetElement(10) != nullptr;
    });
    ASSERT_TRUE(scroller.changeView(std::nullopt, 2100.0, std::nullopt));
    // Visible 2100..2400, realisation 1800..2700: items 8..12 (item 8 ends at 1880, item 12 starts at 2520).
    EXPECT_EQ(repeater->realizedIndices(), range(8, 12));
    EXPECT_EQ(cleared, range(0, 2));
    EXPECT_EQ(prepared, range(8, 12));
    EXPECT_EQ(seen.size(), size_t(5)) << "three elements recycled, two created";
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkedInHandler; }));
}

TEST_F(RepeaterTest, RealisationFollowsTheZoomInContentUnits)
{
    bind(100);
    ASSERT_TRUE(scroller.changeView(std::nullopt, 0.0, 0.5));
    // Visible content 0..600 at zoom 0.5, realisation -600..1200: items 0..5.
    EXPECT_EQ(repeater->realizedIndices(), range(0, 5));
    ASSERT_TRUE(scroller.changeView(std::nullopt, 4200.0, 2.0));
    // Visible content 2100..2250, realisation 1950..2400: items 9..11.
    EXPECT_EQ(repeater->realizedIndices(), range(9, 11));
}

TEST_F(RepeaterTest, NewItemsClearEveryElementAndRelayoutIsPosted)
{
    bind(10);
    PageElement* first = repeater->tryGetElement(0);
    ASSERT_NE(first, nullptr);
    first->setBitmap(solid(Qt::red));
    cleared.clear();
    prepared.clear();
    layout.count = 10;
    repeater->setItemCount(10); // the same length: still a new item list
    EXPECT_EQ(cleared, range(0, 2));
    EXPECT_TRUE(repeater->realizedIndices().empty());
    EXPECT_EQ(first->bitmap(), nullptr);
    const int passes = layout.passes;
    (void)QTest::qWaitFor([&] { return repeater->realizedIndices() == range(0, 2); }); // checked below
    EXPECT_EQ(repeater->realizedIndices(), range(0, 2)); // the posted layout pass
    EXPECT_EQ(layout.passes, passes + 1);
    EXPECT_EQ(prepared, range(0, 2));
}

TEST_F(RepeaterTest, ItemCountAndRectCountLimitEachOther)
{
    layout.count = 2;
    repeater->setItemCount(50);
    repeater->updateLayout();
    EXPECT_EQ(repeater->realizedIndices(), range(0, 1));
    layout.count = 50;
    repeater->setItemCount(1);
    repeater->updateLayout();
    EXPECT_EQ(repeater->realizedIndices(), range(0, 0));
    bind(0);
    EXPECT_TRUE(repeater->realizedIndices().empty());
    EXPECT_EQ(scroller.extent(), QSizeF(400, 0));
}

TEST_F(RepeaterTest, PaintsBitmapsScaledByTheZoomAndPlaceholdersElsewhere)
{
    layout.width = 200;
    bind(3);
    repeater->tryGetElement(0)->setBitmap(solid(Qt::red));
    QImage shot = scroller.viewport()->grab().toImage();
    // Item 0 is 200 wide, centred in 400: x 100..300, y 0..200.
    EXPECT_EQ(QColor(shot.pixel(200, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(50, 100)), scroller.viewport()->palette().color(QPalette::Window));
    EXPECT_EQ(QColor(shot.pixel(200, 250)), QColor(Qt::white)) << "item 1 is a placeholder";
    // At zoom 2 the item covers 0..400 across and 0..400 down.
    ASSERT_TRUE(scroller.changeView(0.0, 0.0, 2.0));
    shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 290)), QColor(Qt::red));
    // A refreshed bitmap shows at once; the element's opacity is honoured.
    PageElement* element = repeater->tryGetElement(0);
    element->setBitmap(solid(Qt::blue));
    shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 290)), QColor(Qt::blue));
    element->setOpacity(0.0);
    shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 290)), scroller.viewport()->palette().color(QPalette::Window));
}

TEST_F(RepeaterTest, HugeContentPaintsTheVisiblePartOfAPage)
{
    layout.width = 400;
    layout.height = 1.0e9;
    bind(2);
    repeater->tryGetElement(0)->setBitmap(solid(Qt::green));
    ASSERT_TRUE(scroller.changeView(std::nullopt, 3.0e9 - 600, 3.0));
    const QImage shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(200, 150)), QColor(Qt::green));
}

TEST(RepeaterLayoutRule, RealisationEdgesTouchAndDegenerateRectsRealiseAll)
{
    struct Layout : RepeaterLayout {
        QSizeF layoutItems(double) override { return {}; }
        qsizetype rectCount() const override { return 0; }
        QRectF itemRect(qsizetype) const override { return {}; }
    } rule;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QRectF item, realization;
        bool expected;
    } cases[] = {
        {{0, 0, 10, 100}, {0, 100, 10, 50}, true},   // bottom on the top edge
        {{0, 200, 10, 100}, {0, 100, 10, 100}, true}, // top on the bottom edge
        {{0, 0, 10, 99}, {0, 100, 10, 50}, false},
        {{0, 201, 10, 100}, {0, 100, 10, 100}, false},
        {{0, 0, 10, 10}, {0, 500, 10, 0}, true},      // zero height
        {{0, 0, 10, 10}, {0, nan, 10, 10}, true},
        {{0, 0, 10, 10}, {0, 500, 10, inf}, true},
        {{500, 0, 10, 10}, {0, 0, 10, 10}, true},     // X is not looked at
    };
    for (const Case& c : cases)
        EXPECT_EQ(rule.isRealized(c.item, c.realization), c.expected) << c.item.y() << " " << c.realization.y();
}

} // namespace
