// The window's two bindings (page number into the number box, page count as decimal text) on the
// real window: nothing is written before the first activation, the values current then are shown,
// later property changes follow by name, and the markup loads once.
#include "support/WindowProbe.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <limits>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

TEST(WindowBindingsTest, NothingIsShownBeforeTheFirstActivationThenValuesFollow)
{
    EnsureApplication();
    MainWindow window(QByteArrayList{"lirvo"});
    window.InitializeComponent();
    PageNumberBox* box = window.elements().PageNumberBox;
    QLabel* count = window.elements().PageCountRun;
    const QString markupCount = count->text();
    const QString markupNumber = box->text();

    window.DisplayPageNumber(5);
    window.DisplayPageCount(1234);
    EXPECT_EQ(box->text(), markupNumber);
    EXPECT_EQ(count->text(), markupCount);
    EXPECT_TRUE(std::isnan(box->value()));

    // The first activation writes what the window holds then: its first tab is empty, page 0 of 0.
    window.Activate();
    EXPECT_EQ(box->value(), 0.0);
    EXPECT_EQ(box->text(), "0");
    EXPECT_EQ(count->text(), "0");

    // From now on changes follow, each to its own target.
    window.DisplayPageCount(1234);
    EXPECT_EQ(count->text(), "1234") << "no group separator";
    window.DisplayPageCount(std::numeric_limits<int32_t>::min());
    EXPECT_EQ(count->text(), "-2147483648");
    window.DisplayPageCount(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(count->text(), "2147483647");
    window.DisplayPageNumber(7);
    EXPECT_EQ(box->text(), "7");
    EXPECT_EQ(count->text(), "2147483647");

    // A later activation writes nothing: a value the box holds stays.
    box->setValue(99);
    window.Activate();
    EXPECT_EQ(box->text(), "99");
}

TEST(WindowBindingsTest, NotificationsAreMatchedByNameAndSender)
{
    const auto window = StartWindow();
    PageNumberBox* box = window->elements().PageNumberBox;
    QLabel* count = window->elements().PageCountRun;
    window->DisplayPageNumber(3);
    window->DisplayPageCount(12);

    const auto stale = [&] {
        box->setValue(-1);
        count->setText(QStringLiteral("stale"));
    };
    QObject other;
    struct Case {
        QObject* sender;
        QString name;
        QString number;
        QString text;
    } cases[] = {
        {window.get(), QStringLiteral("DisplayPageNumber"), "3", "stale"},
        {window.get(), QStringLiteral("DisplayPageCount"), "-1", "12"},
        {window.get(), QString(), "3", "12"},
        {window.get(), QStringLiteral("displaypagecount"), "-1", "stale"},
        {window.get(), QStringLiteral("DisplayPageCount "), "-1", "stale"},
        {window.get(), QStringLiteral("Other"), "-1", "stale"},
        {&other, QStringLiteral("DisplayPageNumber"), "-1", "stale"},
        {&other, QString(), "-1", "stale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.sender == &other ? " from another object" : ""));
        stale();
        emit window->propertyChanged(c.sender, c.name);
        EXPECT_EQ(box->text(), c.number);
        EXPECT_EQ(count->text(), c.text);
    }

    // An unchanged value raises nothing, so nothing is rewritten.
    stale();
    window->DisplayPageNumber(3);
    window->DisplayPageCount(12);
    EXPECT_EQ(box->text(), "-1");
    EXPECT_EQ(count->text(), "stale");
}

TEST(WindowBindingsTest, ASecondInitializeComponentLoadsNothing)
{
    const auto window = StartWindow();
    const MainWindowElements before = window->elements();
    const int strips = int(window->findChildren<TabStrip*>().size());
    const int scrollers = int(window->findChildren<PageScroller*>().size());
    ASSERT_EQ(strips, 1);

    window->InitializeComponent();
    window->InitializeComponent();
    EXPECT_EQ(window->findChildren<TabStrip*>().size(), strips);
    EXPECT_EQ(window->findChildren<PageScroller*>().size(), scrollers);
    EXPECT_EQ(window->elements().Tabs, before.Tabs);
    EXPECT_EQ(window->elements().PageNumberBox, before.PageNumberBox);
    EXPECT_EQ(window->elements().PageRepeater, before.PageRepeater);
    EXPECT_EQ(window->elements().Tabs->count(), 1) << "one start tab";

    // The bindings still reach the one box.
    window->DisplayPageNumber(42);
    EXPECT_EQ(window->elements().PageNumberBox->text(), "42");
}

} // namespace
