// Theme and backdrop names, and SettingsManager over real stores in a temporary folder.
#include "ScopedEnvironment.h"
#include "TestFiles.h"
#include "settings/FileSettingsStore.h"
#include "settings/PackagedSettingsStore.h"
#include "settings/SettingsManager.h"
#include "settings/SettingsPaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace Lirvo;

using LirvoTest::ReadFile;
using LirvoTest::ScopedEnvironment;
using LirvoTest::ReadJsonObject;
using LirvoTest::WriteFile;

namespace {

// Each enumerator's name must parse back to that same enumerator, and any text other than the
// exact, case-sensitive name must parse to no value, never to a near match.
TEST(SettingsNames, NamesAndParsersAreExact)
{
    EXPECT_EQ(AppThemeName(AppTheme::Default), "Default");
    EXPECT_EQ(AppThemeName(AppTheme::Light), "Light");
    EXPECT_EQ(AppThemeName(AppTheme::Dark), "Dark");
    // A value outside the enum, such as 7, must still get a known name, here Default, so a stray
    // value never produces an unknown string.
    EXPECT_EQ(AppThemeName(static_cast<AppTheme>(7)), "Default");
    EXPECT_EQ(TransparencyName(Transparency::None), "None");
    EXPECT_EQ(TransparencyName(Transparency::Mica), "Mica");
    EXPECT_EQ(TransparencyName(Transparency::MicaAlt), "MicaAlt");
    // In the same way, -1 must get the name None.
    EXPECT_EQ(TransparencyName(static_cast<Transparency>(-1)), "None");

    for (AppTheme theme : {AppTheme::Default, AppTheme::Light, AppTheme::Dark})
        EXPECT_EQ(ParseAppTheme(AppThemeName(theme)), theme);
    for (Transparency value : {Transparency::None, Transparency::Mica, Transparency::MicaAlt})
        EXPECT_EQ(ParseTransparency(TransparencyName(value)), value);

    // Each text differs from a theme name only by case, a leading or trailing space, a missing or
    // extra suffix, or is empty or a backdrop name, so none of them may parse.
    for (const char* text : {"light", "DARK", " Dark", "Dark ", "Mica", "None", "", "Dar", "Darker"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseAppTheme(QString::fromUtf8(text)), std::nullopt);
    }
    // "Default" and "Dark" are theme names, so the backdrop parser must reject them just like
    // misspellings.
    for (const char* text : {"mica", "Mica ", "Mic", "MicaAlt2", "micaalt", "Default", "Dark", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseTransparency(QString::fromUtf8(text)), std::nullopt);
    }
    // The view is five characters long, with a NUL after "Dark", so the parser must compare the
    // full length instead of stopping at the NUL.
    EXPECT_EQ(ParseAppTheme(QStringView(u"Dark\0", 5)), std::nullopt) << "the whole text counts";
}

// Each test gets its own temporary folder, and the settings path points into a "Lirvo" folder that
// does not exist until something writes there.
class SettingsModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path().toStdString();
        path = root / "Lirvo" / "settings.json";
    }

    // Every call builds and loads a fresh store over the same path, so a manager built from it
    // sees the file as it is now; a second call therefore stands in for the next start of the
    // program.
    std::unique_ptr<lirvo::FileSettingsStore> LoadedStore() const
    {
        auto store = std::make_unique<lirvo::FileSettingsStore>(path.string());
        store->Load();
        return store;
    }

    QTemporaryDir temp;
    fs::path root;
    fs::path path;
};

TEST_F(SettingsModel, ConstructionUnderstandsOnlyExactNamesAndWritesNothing)
{
    struct Case {
        const char* content;
        AppTheme theme;
        Transparency transparency;
    };
    // Wrong case, a trailing space, names given to the other key, and non-string values all fall
    // back to Default and None, while a missing key keeps its default without affecting the other
    // key.
    const std::vector<Case> cases = {
        {R"({"AppTheme":"light","Transparency":"Mica "})", AppTheme::Default, Transparency::None},
        {R"({"AppTheme":"Mica","Transparency":"Dark"})", AppTheme::Default, Transparency::None},
        {R"({"AppTheme":"Dark"})", AppTheme::Dark, Transparency::None},
        {R"({"AppTheme":"Light","Transparency":"MicaAlt"})", AppTheme::Light, Transparency::MicaAlt},
        {R"({"AppTheme":2,"Transparency":true})", AppTheme::Default, Transparency::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        WriteFile(path, c.content);
        SettingsManager settings(LoadedStore());
        EXPECT_EQ(settings.appTheme, c.theme);
        EXPECT_EQ(settings.transparency, c.transparency);
        // Loading and reading must leave the bytes exactly as written, even when the values fell
        // back to defaults.
        EXPECT_EQ(ReadFile(path), c.content);
    }
}

TEST_F(SettingsModel, SettersWriteAtOnceAndAreReadAtTheNextStart)
{
    {
        SettingsManager settings(LoadedStore());
        EXPECT_EQ(settings.appTheme, AppTheme::Default);
        EXPECT_EQ(settings.transparency, Transparency::None);
        // A manager over a missing file starts from Default and None and does not create the file.
        EXPECT_FALSE(fs::exists(path)) << "no file until the first change";

        settings.SetAppTheme(AppTheme::Light);
        const QJsonObject saved = QJsonDocument::fromJson(QByteArray::fromStdString(*ReadFile(path))).object();
        EXPECT_EQ(saved.value("AppTheme").toString(), "Light");
        // The first setter writes only the key it changed, so Transparency is still absent from
        // the file.
        EXPECT_FALSE(saved.contains("Transparency"));
        settings.SetTransparency(Transparency::MicaAlt);
    }
    // The block above has destroyed the first manager, so this new one reads only what the setters
    // wrote.
    SettingsManager next(LoadedStore());
    EXPECT_EQ(next.appTheme, AppTheme::Light);
    EXPECT_EQ(next.transparency, Transparency::MicaAlt);
}

TEST_F(SettingsModel, SettersSwallowStoreFailuresAndKeepTheValueForTheRun)
{
    WriteFile(path, R"({"AppTheme":"Dark"})");
    SettingsManager settings(LoadedStore());
    // A directory placed at the ".tmp" path is how these tests make every save fail.
    fs::create_directories(path.string() + ".tmp"); // every save now fails

    EXPECT_NO_THROW(settings.SetAppTheme(AppTheme::Light));
    EXPECT_NO_THROW(settings.SetTransparency(Transparency::Mica));
    EXPECT_EQ(settings.appTheme, AppTheme::Light);
    EXPECT_EQ(settings.transparency, Transparency::Mica);
    // The file still holds Dark, because neither failed save reached it.
    EXPECT_EQ(SettingsManager(LoadedStore()).appTheme, AppTheme::Dark) << "the next start reads the old value";
}

TEST_F(SettingsModel, ImportThatCannotBeStoredRaisesAndLeavesMemoryAlone)
{
    SettingsManager settings(LoadedStore());
    fs::create_directories(path.string() + ".tmp");
    // Unlike the setters, ImportJson must report the failed save by throwing.
    EXPECT_ANY_THROW(settings.ImportJson(R"({"schemaVersion":1,"AppTheme":"Dark","Transparency":"Mica"})"));
    // The values in memory stay at their defaults, so memory does not run ahead of the file after
    // a failed import.
    EXPECT_EQ(settings.appTheme, AppTheme::Default);
    EXPECT_EQ(settings.transparency, Transparency::None);
}

TEST_F(SettingsModel, ExportReflectsMemoryAndDoesNotTouchTheStore)
{
    SettingsManager settings(LoadedStore());
    // The fields are assigned directly, bypassing the setters, so nothing is written; the export
    // must still show these values.
    settings.appTheme = AppTheme::Dark;
    settings.transparency = Transparency::MicaAlt;
    const QJsonObject exported = QJsonDocument::fromJson(settings.ExportJson().toUtf8()).object();
    // Exactly three members: schemaVersion and the two settings.
    EXPECT_EQ(exported.size(), 3);
    EXPECT_EQ(exported.value("schemaVersion").toDouble(), 1.0);
    EXPECT_EQ(exported.value("AppTheme").toString(), "Dark");
    EXPECT_EQ(exported.value("Transparency").toString(), "MicaAlt");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(SettingsModel, SettingsPathFollowsTheConfigurationHome)
{
    ScopedEnvironment home("HOME", (root / "home").string());
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", (root / "xdg").string());
        EXPECT_EQ(lirvo::GetSettingsFilePath(), (root / "xdg" / "Lirvo" / "settings.json").string());
    }
    // A relative path, an empty value and no value at all are each ignored, and the path falls
    // back to HOME/.config.
    for (const std::optional<std::string>& ignored : {std::optional<std::string>("relative/xdg"),
             std::optional<std::string>(""), std::optional<std::string>()}) {
        ScopedEnvironment config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(lirvo::GetSettingsFilePath(), (root / "home" / ".config" / "Lirvo" / "settings.json").string());
    }
}

TEST_F(SettingsModel, PackageProbeChoosesTheStore)
{
    // A probe file with an [Application] section counts as package identity, and a missing file
    // does not.
    WriteFile(root / "probe", "[Application]\n");
    EXPECT_TRUE(lirvo::PackagedSettingsStore::HasPackageIdentity((root / "probe").string()));
    EXPECT_FALSE(lirvo::PackagedSettingsStore::HasPackageIdentity((root / "no-probe").string()));

    ScopedEnvironment config("XDG_CONFIG_HOME", (root / "config").string());
    WriteFile(root / "config" / "Lirvo" / "settings.json", R"({"AppTheme":"Dark"})");
    WriteFile(root / "config" / "Lirvo" / "local-settings.json", R"({"AppTheme":"Light"})");

    // false must give a FileSettingsStore that reads settings.json; true must give a
    // PackagedSettingsStore, which the differing values show reads local-settings.json in the same
    // folder.
    const std::unique_ptr<lirvo::ISettingsStore> unpackaged = SettingsManager::CreateStore(false);
    EXPECT_NE(dynamic_cast<lirvo::FileSettingsStore*>(unpackaged.get()), nullptr);
    // No Load call is made here, so CreateStore must return a store that is already loaded.
    EXPECT_EQ(unpackaged->Get(u"AppTheme"), QString("Dark")) << "loaded on creation";

    const std::unique_ptr<lirvo::ISettingsStore> packaged = SettingsManager::CreateStore(true);
    EXPECT_NE(dynamic_cast<lirvo::PackagedSettingsStore*>(packaged.get()), nullptr);
    EXPECT_EQ(packaged->Get(u"AppTheme"), QString("Light"));
}

} // namespace
