// The settings page on the offscreen platform, over the real SettingsManager and its settings file in
// a temporary configuration home; and the markup loader's element lookup it is built with.
#include "platform/SystemError.h"
#include "settings/SettingsManager.h"
#include "viewer/MarkupLoader.h"
#include "viewer/SettingsPage.h"

#include "support/QtTestApplication.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Lirvo;

namespace {

// SettingsManager finds its file once per process, so the configuration home moves into a temporary
// folder before any test runs.
class TemporaryConfigHome : public ::testing::Environment {
public:
    // Runs once before any test: it points XDG_CONFIG_HOME at a fresh temporary folder and records
    // where the manager's file will be, Lirvo/settings.json below it.
    void SetUp() override
    {
        folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
        // The overwrite flag 1 replaces any value inherited from the shell, so no test touches a
        // real configuration.
        ASSERT_EQ(::setenv("XDG_CONFIG_HOME", folder->path().toLocal8Bit().constData(), 1), 0);
        settingsFile = fs::path(folder->path().toStdString()) / "Lirvo" / "settings.json";
    }
    // Deleting the temporary folder after the last test removes the settings file along with it.
    void TearDown() override { folder.reset(); }

    // It is static so that the free helpers below can reach it without holding the environment
    // object.
    static inline fs::path settingsFile;

private:
    std::unique_ptr<QTemporaryDir> folder;
};

// gtest takes ownership of the object; the pointer is kept only so that registration happens
// during static initialisation, before the tests run.
[[maybe_unused]] ::testing::Environment* const configHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryConfigHome);

// What a write would change: the bytes, and the modification time, which the tests date back first
// so that a rewrite with the same bytes shows too.
struct FileState {
    std::optional<std::string> bytes;
    fs::file_time_type modified;
    // Defaulted equality compares the bytes and the time together, so either a content change or a
    // plain rewrite makes two states differ.
    bool operator==(const FileState&) const = default;
};

FileState SettingsFileState()
{
    const fs::path& path = TemporaryConfigHome::settingsFile;
    // The last_write_time overload without an error code throws when the file is missing, so
    // callers call Store first.
    return {LirvoTest::ReadFile(path), fs::last_write_time(path)};
}

QString StoredValue(const char* key)
{
    // A missing key or a non-string value reads as an empty string, which differs from every valid
    // name.
    return LirvoTest::ReadJsonObject(TemporaryConfigHome::settingsFile).value(QLatin1String(key)).toString();
}

// Stores both values through the manager, as an earlier run would have, and dates the file back.
void Store(AppTheme theme, Transparency transparency)
{
    SettingsManager& settings = SettingsManager::Instance();
    settings.SetAppTheme(theme);
    settings.SetTransparency(transparency);
    // Moving the time back an hour ensures that any later write, even one with identical bytes,
    // changes the modification time that FileState compares.
    fs::last_write_time(TemporaryConfigHome::settingsFile, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// One of the page's two selectors, with what it stores and announces.
struct Selector {
    const char* element;
    const char* key;
    // Pointer to the page signal that announces this selector's choice, for QSignalSpy.
    void (SettingsPage::*announcement)(QObject*, const QString&);
    // Pointer to the slot that reads this selector, so a test can call it directly and see what it
    // throws.
    void (SettingsPage::*handler)();
    // Reads the manager's current value as a name, to compare with what the page stored.
    std::function<QString()> managerValue;
};

const Selector ThemeSelector{"ThemeComboBox", "AppTheme", &SettingsPage::ThemeChanged,
                             &SettingsPage::ThemeComboBox_SelectionChanged,
                             [] { return AppThemeName(SettingsManager::Instance().appTheme); }};
const Selector BackdropSelector{"TransparencyComboBox", "Transparency", &SettingsPage::TransparencyChanged,
                                &SettingsPage::TransparencyComboBox_SelectionChanged,
                                [] { return TransparencyName(SettingsManager::Instance().transparency); }};

// Every signal of a page, recorded from the moment the spies exist.
struct PageSpies {
    // The spies connect when they are built, so signals emitted earlier, such as during page
    // construction, are not recorded.
    explicit PageSpies(SettingsPage* page)
        : theme(page, &SettingsPage::ThemeChanged),
          transparency(page, &SettingsPage::TransparencyChanged),
          back(page, &SettingsPage::BackRequested)
    {
    }
    // True only when none of the three signals has fired.
    bool Silent() const { return theme.isEmpty() && transparency.isEmpty() && back.isEmpty(); }

    QSignalSpy theme;
    QSignalSpy transparency;
    QSignalSpy back;
};

class SettingsPageTest : public ::testing::Test {
protected:
    // Widgets need an application object before the first page is built.
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }
};

TEST_F(SettingsPageTest, OpeningSelectsTheStoredValuesAndStoresAndAnnouncesNothing)
{
    struct Case {
        AppTheme theme;
        Transparency transparency;
        int themeIndex;
        int transparencyIndex;
    };
    // Indexes follow enum order in each selector: Default 0, Light 1, Dark 2 and None 0, Mica 1,
    // MicaAlt 2.
    const std::vector<Case> cases = {
        {AppTheme::Dark, Transparency::MicaAlt, 2, 2},
        {AppTheme::Light, Transparency::None, 1, 0},
        {AppTheme::Default, Transparency::Mica, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AppThemeName(c.theme).toStdString() + "/" + TransparencyName(c.transparency).toStdString());
        Store(c.theme, c.transparency);
        ASSERT_EQ(StoredValue("AppTheme"), AppThemeName(c.theme)) << "the manager writes the temporary file";
        const FileState before = SettingsFileState();

        // Every announcement follows a write, so an unchanged file shows the construction announced nothing.
        SettingsPage page;
        EXPECT_EQ(RequireElement<QComboBox>(&page, "ThemeComboBox")->currentIndex(), c.themeIndex);
        EXPECT_EQ(RequireElement<QComboBox>(&page, "TransparencyComboBox")->currentIndex(), c.transparencyIndex);
        // The flag must be false again once construction ends, so that later selection changes are
        // handled.
        EXPECT_FALSE(page.initializing);

        PageSpies spies(&page);
        // A repeated InitializeComponent must not reselect items in a way that stores a value or
        // signals.
        page.InitializeComponent(); // as the owner does after construction
        // Lets any queued signal arrive before the spies are checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(spies.Silent());
        EXPECT_EQ(SettingsFileState(), before);
        EXPECT_EQ(SettingsManager::Instance().appTheme, c.theme);
        EXPECT_EQ(SettingsManager::Instance().transparency, c.transparency);
    }
}

TEST_F(SettingsPageTest, SelectorsOfferTheStoredNamesInEnumOrder)
{
    Store(AppTheme::Default, Transparency::None);
    SettingsPage page;
    const auto tags = [&page](const char* element) {
        QComboBox* box = RequireElement<QComboBox>(&page, element);
        QVariantList found;
        for (int i = 0; i < box->count(); ++i) {
            EXPECT_FALSE(box->itemText(i).isEmpty()) << element << " item " << i;
            found.append(box->itemData(i));
        }
        return found;
    };
    // Each item carries its exact stored name as data, in enum order, and has a display text that
    // is not empty.
    EXPECT_EQ(tags("ThemeComboBox"), (QVariantList{QString("Default"), QString("Light"), QString("Dark")}));
    EXPECT_EQ(tags("TransparencyComboBox"), (QVariantList{QString("None"), QString("Mica"), QString("MicaAlt")}));

    QStringList texts;
    // Labels are found by their text, whatever their object names are.
    for (const QLabel* label : page.findChildren<QLabel*>())
        texts.append(label->text());
    for (const char* text : {"Settings", "Theme", "Window backdrop",
                             "Mica and MicaAlt let the desktop show through the window with a light or stronger "
                             "tint where the desktop supports translucent windows."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
}

TEST_F(SettingsPageTest, ChoosingAnItemStoresItsNameAndAnnouncesItOnce)
{
    struct Case {
        const Selector& chosen;
        const Selector& other;
        int index;
        const char* name;
    };
    const std::vector<Case> cases = {
        {ThemeSelector, BackdropSelector, 1, "Light"},  {ThemeSelector, BackdropSelector, 2, "Dark"},
        {ThemeSelector, BackdropSelector, 0, "Default"}, {BackdropSelector, ThemeSelector, 1, "Mica"},
        {BackdropSelector, ThemeSelector, 2, "MicaAlt"}, {BackdropSelector, ThemeSelector, 0, "None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both selectors open on the item after the chosen one, so choosing is a change.
        Store(static_cast<AppTheme>((c.index + 1) % 3), static_cast<Transparency>((c.index + 1) % 3));
        // Records the other key's stored value, to show that choosing in one selector leaves the
        // other key alone.
        const QString otherBefore = StoredValue(c.other.key);
        SettingsPage page;
        QSignalSpy announced(&page, c.chosen.announcement);
        QSignalSpy otherAnnounced(&page, c.other.announcement);
        QSignalSpy back(&page, &SettingsPage::BackRequested);

        // Setting the index programmatically goes through the same selection-change path as a
        // user's choice.
        RequireElement<QComboBox>(&page, c.chosen.element)->setCurrentIndex(c.index);

        EXPECT_EQ(StoredValue(c.chosen.key), c.name);
        EXPECT_EQ(c.chosen.managerValue(), c.name);
        EXPECT_EQ(StoredValue(c.other.key), otherBefore);
        ASSERT_EQ(announced.count(), 1);
        // The first argument is the page itself, and the second is the chosen name.
        EXPECT_EQ(announced.at(0).at(0).value<QObject*>(), &page);
        EXPECT_EQ(announced.at(0).at(1).toString(), c.name);
        EXPECT_TRUE(otherAnnounced.isEmpty());
        EXPECT_TRUE(back.isEmpty());
    }
}

TEST_F(SettingsPageTest, ChoosingTheCurrentValueAgainStoresAndAnnouncesAgain)
{
    for (const Selector* selector : {&ThemeSelector, &BackdropSelector}) {
        SCOPED_TRACE(selector->element);
        Store(AppTheme::Light, Transparency::Mica);
        SettingsPage page;
        QComboBox* box = RequireElement<QComboBox>(&page, selector->element);
        // The extra item carries the name that is already current, so selecting it changes the
        // index but not the value.
        const QString current = box->currentData().toString();
        box->addItem(QStringLiteral("Same again"), current);
        const FileState before = SettingsFileState();
        QSignalSpy announced(&page, selector->announcement);

        box->setCurrentIndex(box->count() - 1);

        ASSERT_EQ(announced.count(), 1);
        EXPECT_EQ(announced.at(0).at(1).toString(), current);
        // The bytes are the same, but because Store dated the file back, a new modification time
        // shows the page did not skip the unchanged value.
        EXPECT_NE(SettingsFileState().modified, before.modified) << "written again";
        EXPECT_EQ(StoredValue(selector->key), current);
    }
}

TEST_F(SettingsPageTest, ItemsWithoutAnExactNameAreIgnored)
{
    struct Case {
        const char* description;
        const Selector& selector;
        std::optional<QVariant> tag; // none: no item is selected at all
        bool handlerThrows;
    };
    // Text tags that are not exact names are ignored quietly; a number, no tag or a byte array
    // makes the handler throw SystemError.
    const std::vector<Case> cases = {
        {"lower-case name", ThemeSelector, QVariant(QString("dark")), false},
        {"lower-case name", BackdropSelector, QVariant(QString("micaalt")), false},
        {"empty text", ThemeSelector, QVariant(QString("")), false},
        {"empty text", BackdropSelector, QVariant(QString("")), false},
        {"the other selector's name", BackdropSelector, QVariant(QString("Dark")), false},
        {"a number", ThemeSelector, QVariant(2), true},
        {"a number", BackdropSelector, QVariant(1), true},
        {"no tag", ThemeSelector, QVariant(), true},
        {"no tag", BackdropSelector, QVariant(), true},
        {"bytes of a name", ThemeSelector, QVariant(QByteArray("Light")), true},
        {"no selection", ThemeSelector, std::nullopt, false},
        {"no selection", BackdropSelector, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector.element) + ": " + c.description);
        Store(AppTheme::Default, Transparency::None);
        SettingsPage page;
        QComboBox* box = RequireElement<QComboBox>(&page, c.selector.element);
        if (c.tag)
            box->addItem(QStringLiteral("Odd item"), *c.tag);
        // Index -1 clears the selection entirely.
        const int index = c.tag ? box->count() - 1 : -1;
        const FileState before = SettingsFileState();
        PageSpies spies(&page);

        // Whatever the handler throws must not escape setCurrentIndex.
        EXPECT_NO_THROW(box->setCurrentIndex(index));
        // The box still moves to the odd item; only the store and the signals stay untouched.
        ASSERT_EQ(box->currentIndex(), index);

        EXPECT_TRUE(spies.Silent());
        EXPECT_EQ(SettingsFileState(), before);
        EXPECT_EQ(SettingsManager::Instance().appTheme, AppTheme::Default);
        EXPECT_EQ(SettingsManager::Instance().transparency, Transparency::None);

        // The connection stopped what the handler raised; called directly, it shows.
        if (c.handlerThrows)
            EXPECT_THROW((page.*c.selector.handler)(), SystemError);
        else
            EXPECT_NO_THROW((page.*c.selector.handler)());
        // Called directly, the handler neither stores nor announces either, whether or not it
        // threw.
        EXPECT_TRUE(spies.Silent());
        EXPECT_EQ(SettingsFileState(), before);
    }
}

TEST_F(SettingsPageTest, BackButtonAsksTheOwnerOnceAndChangesNothing)
{
    Store(AppTheme::Dark, Transparency::Mica);
    SettingsPage page;
    page.show();
    // The page must be shown and exposed before a synthesized click can reach its button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const FileState before = SettingsFileState();
    PageSpies spies(&page);

    // Looked up as QAbstractButton so that the test holds for any concrete button class.
    QTest::mouseClick(RequireElement<QAbstractButton>(&page, "SettingsBackButton"), Qt::LeftButton);

    ASSERT_EQ(spies.back.count(), 1);
    EXPECT_EQ(spies.back.at(0).at(0).value<QObject*>(), &page);
    EXPECT_TRUE(spies.theme.isEmpty());
    EXPECT_TRUE(spies.transparency.isEmpty());
    EXPECT_EQ(SettingsFileState(), before);
    // The stored Dark and Mica still show as indexes 2 and 1 after the click.
    EXPECT_EQ(RequireElement<QComboBox>(&page, "ThemeComboBox")->currentIndex(), 2);
    EXPECT_EQ(RequireElement<QComboBox>(&page, "TransparencyComboBox")->currentIndex(), 1);
    EXPECT_TRUE(page.isVisible()) << "closing is the owner's";
}

TEST_F(SettingsPageTest, SampleButtonReadsClickedAfterEveryClick)
{
    Store(AppTheme::Default, Transparency::None);
    SettingsPage page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QPushButton* button = RequireElement<QPushButton>(&page, "SampleButton");
    // Checks the starting text first, so the text after the click shows the click changed it.
    ASSERT_NE(button->text(), "Clicked");
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        QTest::mouseClick(button, Qt::LeftButton);
        // The second click must leave the text as Clicked rather than toggle it back.
        EXPECT_EQ(button->text(), "Clicked");
    }
}

TEST_F(SettingsPageTest, SampleToggleStoresAndAnnouncesNothing)
{
    Store(AppTheme::Light, Transparency::MicaAlt);
    SettingsPage page;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const FileState before = SettingsFileState();
    PageSpies spies(&page);
    QCheckBox* toggle = RequireElement<QCheckBox>(&page, "SampleToggle");
    const bool wasChecked = toggle->isChecked();

    QTest::mouseClick(toggle, Qt::LeftButton);

    // The check state must flip, which proves the click arrived; without it, the silent spies
    // would prove nothing.
    EXPECT_NE(toggle->isChecked(), wasChecked) << "the click reached the toggle";
    EXPECT_TRUE(spies.Silent());
    EXPECT_EQ(SettingsFileState(), before);
}

TEST_F(SettingsPageTest, InitializingAgainLoadsAndConnectsNothingMore)
{
    Store(AppTheme::Default, Transparency::None);
    SettingsPage page;
    // Counts the widgets after the first initialisation, so that any widget a second load adds
    // shows up.
    const qsizetype widgets = page.findChildren<QWidget*>().size();
    const QLayout* layout = page.layout();
    QComboBox* theme = RequireElement<QComboBox>(&page, "ThemeComboBox");

    page.InitializeComponent();

    EXPECT_EQ(page.findChildren<QWidget*>().size(), widgets);
    EXPECT_EQ(page.findChildren<QComboBox*>().size(), 2);
    EXPECT_EQ(page.layout(), layout);
    EXPECT_EQ(RequireElement<QComboBox>(&page, "ThemeComboBox"), theme);
    // Each selector still has exactly three items, so no items were added twice.
    EXPECT_EQ(theme->count(), 3);
    EXPECT_EQ(RequireElement<QComboBox>(&page, "TransparencyComboBox")->count(), 3);

    // A second connection would announce a choice twice.
    PageSpies spies(&page);
    theme->setCurrentIndex(1);
    // Exactly one announcement means the handler is still connected only once.
    EXPECT_EQ(spies.theme.count(), 1);
}

TEST(MarkupElements, RequireElementFindsTheNamedElementOfTheRightTypeOrThrows)
{
    LirvoTest::EnsureApplication();
    QWidget root;
    auto* button = new QPushButton(&root);
    button->setObjectName("Button");
    auto* group = new QWidget(&root);
    auto* nested = new QToolButton(group);
    nested->setObjectName("Nested");

    EXPECT_EQ(RequireElement<QPushButton>(&root, "Button"), button);
    // A lookup must accept an element whose type derives from the requested one.
    EXPECT_EQ(RequireElement<QAbstractButton>(&root, "Button"), button) << "a base class is the right type";
    // The nested button sits below an unnamed group widget, yet it is still found.
    EXPECT_EQ(RequireElement<QToolButton>(&root, "Nested"), nested) << "found at any depth";

    struct Failure {
        std::function<void()> lookup;
        const char* message;
    };
    // Each message names the element and says whether it was missing or of another type; a nested
    // element of an unrelated type also counts as the wrong type.
    const std::vector<Failure> failures = {
        {[&root] { RequireElement<QPushButton>(&root, "Missing"); }, "markup: element Missing is missing"},
        {[&root] { RequireElement<QComboBox>(&root, "Button"); }, "markup: element Button has the wrong type"},
        {[&root] { RequireElement<QPushButton>(&root, "Nested"); }, "markup: element Nested has the wrong type"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.message);
        try {
            f.lookup();
            // Reached only when the lookup returned instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const SystemError& error) {
            // Every lookup failure must carry the InvalidData code.
            EXPECT_EQ(error.code(), SystemError::InvalidData);
            EXPECT_STREQ(error.what(), f.message);
        }
    }
}

} // namespace
