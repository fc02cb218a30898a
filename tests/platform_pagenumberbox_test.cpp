/*
 * Tests a page number box that starts empty (NaN) and shows values set in code without clamping
 * them or signalling. Entries typed by a user are committed by Return or by leaving the box, and
 * each commit emits valueChanged with the old and new value, but only when the value differs.
 * Entries that are not finite, are not numbers, or fall outside the 32-bit int range emit
 * inputRejected and restore the shown text. The fixture shows and focuses a fresh box before each
 * test, and both spies count from zero.
 */
#include "platform/PageNumberBox.h"

#include "support/QtTestApplication.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Lirvo;

namespace {

class PageNumberBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    // The box must be exposed and focused before each test so that the key clicks below reach it.
    void SetUp() override
    {
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
    }

    void type(const QString& text)
    {
        // Selecting all and deleting clears the old text, so the keys replace it instead of
        // appending. An empty argument still sends Return, which commits an empty entry.
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, text);
        QTest::keyClick(&box, Qt::Key_Return);
    }

    PageNumberBox box;
    // The spies are declared after the box, so they are built after it and connect to a box that
    // already exists.
    QSignalSpy changes{&box, &PageNumberBox::valueChanged};
    QSignalSpy rejections{&box, &PageNumberBox::inputRejected};
};

TEST_F(PageNumberBoxTest, StartsEmptyAndProgrammaticValuesAreNeitherClampedNorReported)
{
    EXPECT_TRUE(std::isnan(box.value()));
    EXPECT_EQ(box.text(), QString());
    box.setValue(5);
    EXPECT_EQ(box.text(), QString("5"));
    // 1e12 is beyond the int range that typed entries must keep, yet a value set in code keeps it.
    box.setValue(1.0e12);
    EXPECT_EQ(box.value(), 1.0e12);
    box.setValue(std::nan(""));
    EXPECT_EQ(box.text(), QString());
    box.setValue(0);
    EXPECT_EQ(box.text(), QString("0"));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(PageNumberBoxTest, UserEntriesReportOldAndNewValue)
{
    box.setValue(5);
    type("7");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toDouble(), 5.0);
    EXPECT_EQ(changes.at(0).at(1).toDouble(), 7.0);
    type("7"); // the value it already has
    EXPECT_EQ(changes.count(), 1);
    type("2.5"); // taken as typed; rounding is the window's
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(1).toDouble(), 2.5);
    type(""); // empty is NaN
    ASSERT_EQ(changes.count(), 3);
    EXPECT_TRUE(std::isnan(changes.at(2).at(1).toDouble()));
    EXPECT_TRUE(std::isnan(box.value()));
    type(" "); // NaN again: no change
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(rejections.count(), 0);
}

TEST_F(PageNumberBoxTest, RefusesWhatCannotBeAPageNumber)
{
    box.setValue(3);
    const char* refused[] = {"inf", "-inf", "nan", "1e10", "-3e9", "2147483648", "abc", "1e400"};
    for (const char* text : refused) {
        type(text);
        EXPECT_EQ(box.value(), 3.0) << text;
        EXPECT_EQ(box.text(), QString("3")) << text;
    }
    EXPECT_EQ(rejections.count(), int(std::size(refused)));
    EXPECT_EQ(changes.count(), 0);
    type("2147483647");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(box.value(), 2147483647.0);
    type("-2147483648");
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(PageNumberBoxTest, LeavingTheBoxCommitsAnEdit)
{
    box.setValue(1);
    QLineEdit other;
    other.show();
    box.selectAll();
    QTest::keyClicks(&box, "4");
    // Moving focus away commits the pending "4", but the commit may arrive only through the event
    // loop, so the test waits for it.
    other.setFocus();
    (void)QTest::qWaitFor([&] { return changes.count() == 1; }); // checked below
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(box.value(), 4.0);
    // Leaving without an edit reports nothing, even after the binding wrote a value.
    box.setFocus();
    box.setValue(9);
    other.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
}

TEST(PageNumberEntry, Parsing)
{
    bool ok = false;
    EXPECT_EQ(PageNumberBox::parseEntry(" 12 ", &ok), 12.0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::isnan(PageNumberBox::parseEntry("", &ok)));
    EXPECT_TRUE(ok);
    PageNumberBox::parseEntry("Infinity", &ok);
    EXPECT_FALSE(ok);
}

} // namespace
