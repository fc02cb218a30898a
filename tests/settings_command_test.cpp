// The settings commands, run through the real `lirvo` executable with a private HOME and
// configuration folder, no display and no usable Qt platform plugin.
#include "TestFiles.h"
#include "ChildProcess.h"
#include "SettingsCommandEnvironment.h"
#include "settings/RunCommandLine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

using LirvoTest::ReadFile;
using LirvoTest::ReadJsonObject;
using LirvoTest::WriteFile;

namespace {

// Each test gets its own temporary root, so runs side by side share no HOME, configuration or
// settings file.
class SettingsCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // LIRVO_BINARY is the path of the executable under test. Without it every test here would
        // fail for a reason unrelated to the settings.
        ASSERT_TRUE(fs::exists(LIRVO_BINARY)) << LIRVO_BINARY << " was not built";
        root = temp.path().toStdString();
        fs::create_directories(root / "home");
        fs::create_directories(root / "capture");
        // The config folder is not made here, so a test can tell whether lirvo created the
        // settings file.
        fs::create_directories(root / "no-plugins");
    }

    fs::path SettingsFile() const { return root / "config" / "Lirvo" / "settings.json"; }

    // Runs lirvo; a settings command must never print anything.
    int Run(const std::vector<std::string>& arguments)
    {
        // EXPECT rather than ASSERT on the output, so the exit code still reaches the caller, who
        // asserts it.
        const LirvoTest::ChildResult result = LirvoTest::RunChild(
            LIRVO_BINARY, arguments, LirvoTest::SettingsCommandEnvironment(root), (root / "capture").string());
        EXPECT_EQ(result.out, "") << "stdout of lirvo";
        EXPECT_EQ(result.err, "") << "stderr of lirvo";
        return result.exitCode;
    }

    // Writes the content to a file under root and imports it. A fixed name is reused, so each call
    // replaces the last import file.
    int Import(const std::string& content)
    {
        WriteFile(root / "import.json", content);
        return Run({"--import-settings", (root / "import.json").string()});
    }

    void ExpectExport(const std::string& theme, const std::string& transparency)
    {
        const fs::path out = root / "check-export.json";
        // Removed first, so a stale file from an earlier call can never be read as this export.
        fs::remove(out);
        ASSERT_EQ(Run({"--export-settings", out.string()}), 0);
        const QJsonObject exported = ReadJsonObject(out);
        EXPECT_EQ(exported.value("AppTheme").toString().toStdString(), theme);
        EXPECT_EQ(exported.value("Transparency").toString().toStdString(), transparency);
    }

    // Removes the whole tree when the fixture ends; root is its path.
    QTemporaryDir temp;
    fs::path root;
};

TEST_F(SettingsCommand, ExportOfAFreshInstallationCreatesItsFolderAndHoldsExactlyThreeMembers)
{
    const fs::path out = root / "not" / "yet" / "there" / "export.json";
    // Three folders on the way to the target do not exist yet. The export must create them.
    ASSERT_EQ(Run({"--export-settings", out.string()}), 0);

    const QJsonObject exported = ReadJsonObject(out);
    // A fresh installation exports only the version and the two names, with their defaults Default
    // and None.
    EXPECT_EQ(exported.size(), 3);
    EXPECT_TRUE(exported.value("schemaVersion").isDouble());
    EXPECT_EQ(exported.value("schemaVersion").toDouble(), 1.0);
    EXPECT_EQ(exported.value("AppTheme").toString(), "Default");
    EXPECT_EQ(exported.value("Transparency").toString(), "None");
    const std::string bytes = *ReadFile(out);
    // rfind at position 0 is a prefix test, so a result other than 0 means the file does not start
    // with the mark.
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    // The export leaves no temporary file next to its target.
    EXPECT_FALSE(fs::exists(out.string() + ".tmp"));
    // Reading the settings creates no settings file.
    EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(SettingsCommand, ArgumentRulesRefuseAndTouchNothing)
{
    const std::string a = (root / "a.json").string();
    const std::string b = (root / "b.json").string();
    WriteFile(root / "valid.json", R"({"schemaVersion":1,"AppTheme":"Dark"})");
    const std::string valid = (root / "valid.json").string();

    // Each line has a missing, empty or extra argument. A valid import file given twice is still
    // refused because of the extra argument.
    const std::vector<std::vector<std::string>> refused = {
        {"--export-settings"},
        {"--export-settings", ""},
        {"--export-settings", a, b},
        {"--import-settings"},
        {"--import-settings", ""},
        {"--import-settings", valid, valid},
    };
    for (const auto& arguments : refused) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        // A refused line exits with 1 and creates neither target nor settings file.
        EXPECT_EQ(Run(arguments), 1);
        EXPECT_FALSE(fs::exists(a));
        EXPECT_FALSE(fs::exists(b));
        EXPECT_FALSE(fs::exists(SettingsFile()));
    }
}

TEST_F(SettingsCommand, ImportAcceptsOnlySchemaVersionOneAndKnownNames)
{
    struct Case {
        const char* name;
        std::string content;
        int exitCode;
        const char* theme;        // stored after a successful import
        const char* transparency; // likewise
    };
    const std::string bom = "\xEF\xBB\xBF";
    // An import changes only the members it names, so "version 1.0" keeps the stored Mica. The
    // version passes only as the number 1 in any JSON spelling. Names must match exactly, and one
    // bad member refuses the whole import, even when the other member is valid.
    const std::vector<Case> cases = {
        {"version 1, both names", R"({"schemaVersion":1,"AppTheme":"Dark","Transparency":"MicaAlt"})", 0, "Dark", "MicaAlt"},
        {"version 1.0", R"({"schemaVersion":1.0,"AppTheme":"Dark"})", 0, "Dark", "Mica"},
        {"version 1e0", R"({"Transparency":"None","schemaVersion":1e0})", 0, "Light", "None"},
        {"only the version keeps current values", R"({"schemaVersion":1})", 0, "Light", "Mica"},
        {"byte-order mark", bom + R"({"schemaVersion":1,"AppTheme":"Default"})", 0, "Default", "Mica"},
        {"other members ignored", R"({"schemaVersion":1,"Zoom":3,"AppTheme":"Dark","x":[1]})", 0, "Dark", "Mica"},
        {"version 2", R"({"schemaVersion":2,"AppTheme":"Dark"})", 1, nullptr, nullptr},
        {"version 0.5", R"({"schemaVersion":0.5,"AppTheme":"Dark"})", 1, nullptr, nullptr},
        {"version 1.5", R"({"schemaVersion":1.5,"AppTheme":"Dark"})", 1, nullptr, nullptr},
        {"version as a string", R"({"schemaVersion":"1","AppTheme":"Dark"})", 1, nullptr, nullptr},
        {"version true", R"({"schemaVersion":true,"AppTheme":"Dark"})", 1, nullptr, nullptr},
        {"version missing", R"({"AppTheme":"Dark","Transparency":"Mica"})", 1, nullptr, nullptr},
        {"theme in lower case, valid backdrop", R"({"schemaVersion":1,"AppTheme":"dark","Transparency":"MicaAlt"})", 1, nullptr, nullptr},
        {"backdrop name as theme", R"({"schemaVersion":1,"AppTheme":"Mica"})", 1, nullptr, nullptr},
        {"backdrop with a blank", R"({"schemaVersion":1,"Transparency":"Mica "})", 1, nullptr, nullptr},
        {"theme as a number", R"({"schemaVersion":1,"AppTheme":2})", 1, nullptr, nullptr},
        {"theme null", R"({"schemaVersion":1,"AppTheme":null})", 1, nullptr, nullptr},
        {"top-level array", R"([{"schemaVersion":1,"AppTheme":"Dark"}])", 1, nullptr, nullptr},
        {"empty file", "", 1, nullptr, nullptr},
        {"byte-order mark only", bom, 1, nullptr, nullptr},
        {"not JSON", "AppTheme=Dark", 1, nullptr, nullptr},
        {"trailing text", R"({"schemaVersion":1,"AppTheme":"Dark"} x)", 1, nullptr, nullptr},
    };
    // Rewritten before each case, so no case sees another's result. Extra checks that members the
    // import does not know survive a write.
    const std::string before = R"({"AppTheme":"Light","Extra":"kept","Transparency":"Mica","schemaVersion":1})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(SettingsFile(), before);
        ASSERT_EQ(Import(c.content), c.exitCode);
        if (c.exitCode != 0) {
            // Compared byte for byte, so a refusal may not even rewrite the file with the same
            // values.
            EXPECT_EQ(ReadFile(SettingsFile()), before) << "a refused import changes nothing";
            continue;
        }
        const QJsonObject stored = ReadJsonObject(SettingsFile());
        EXPECT_EQ(stored.value("AppTheme").toString().toStdString(), c.theme);
        EXPECT_EQ(stored.value("Transparency").toString().toStdString(), c.transparency);
        EXPECT_EQ(stored.value("Extra").toString(), "kept");
        EXPECT_EQ(stored.value("schemaVersion").toDouble(), 1.0);
    }
}

// Each path exits with 1 while the settings file stays corrupt with no .bak beside it. This shows
// that the import file was refused before the settings were loaded.
TEST_F(SettingsCommand, ImportFileThatCannotBeReadNeverReadsTheSettings)
{
    // A corrupt settings file would be moved aside if the settings were read.
    WriteFile(SettingsFile(), "{corrupt");
    mkfifo((root / "fifo").c_str(), 0600);
    fs::create_directories(root / "folder");
    const std::vector<std::string> unreadable = {
        (root / "missing.json").string(),
        (root / "folder").string(),
        (root / "fifo").string(), // would wait for a writer for ever
        "/dev/zero",              // would never end
    };
    for (const std::string& path : unreadable) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Run({"--import-settings", path}), 1);
        EXPECT_EQ(ReadFile(SettingsFile()), "{corrupt");
        EXPECT_FALSE(fs::exists(SettingsFile().string() + ".bak"));
    }
}

TEST_F(SettingsCommand, ExportThenImportRestoresTheExportedValues)
{
    // Export output must itself be valid import input: Dark/MicaAlt is saved, overwritten with
    // Light/None, then restored from the saved file.
    ASSERT_EQ(Import(R"({"schemaVersion":1,"AppTheme":"Dark","Transparency":"MicaAlt"})"), 0);
    const fs::path saved = root / "saved.json";
    ASSERT_EQ(Run({"--export-settings", saved.string()}), 0);

    ASSERT_EQ(Import(R"({"schemaVersion":1,"AppTheme":"Light","Transparency":"None"})"), 0);
    ExpectExport("Light", "None");

    ASSERT_EQ(Run({"--import-settings", saved.string()}), 0);
    ExpectExport("Dark", "MicaAlt");
    const QJsonObject stored = ReadJsonObject(SettingsFile());
    EXPECT_EQ(stored.value("AppTheme").toString(), "Dark");
    EXPECT_EQ(stored.value("Transparency").toString(), "MicaAlt");
}

TEST_F(SettingsCommand, CorruptSettingsFileIsMovedToBakWithItsContent)
{
    WriteFile(SettingsFile().string() + ".bak", "older backup");
    // A truncated object, an empty file, a byte-order mark alone and a top-level array each count
    // as corrupt.
    const std::vector<std::string> corrupt = {"{\"AppTheme\":\"Dark\"", "", "\xEF\xBB\xBF", "[\"Dark\"]"};
    for (const std::string& content : corrupt) {
        SCOPED_TRACE(testing::PrintToString(content));
        WriteFile(SettingsFile(), content);
        // A corrupt file is read as a fresh installation, so the defaults are exported.
        ExpectExport("Default", "None");
        EXPECT_FALSE(fs::exists(SettingsFile()));
        // The older .bak is replaced each time by the latest corrupt content.
        EXPECT_EQ(ReadFile(SettingsFile().string() + ".bak"), content);
    }
}

TEST_F(SettingsCommand, MalformedUtf8InTheSettingsFileIsReplacedNotRejected)
{
    // A lone 0xC3 before a blank and the byte 0xFF are not valid UTF-8. The file still parses and
    // is not moved aside.
    WriteFile(SettingsFile(), "{\"AppTheme\":\"Dark\",\"Note\":\"caf\xC3 \xFF\",\"Transparency\":\"Mica\"}");
    ExpectExport("Dark", "Mica");
    EXPECT_FALSE(fs::exists(SettingsFile().string() + ".bak"));

    // The next write keeps the other member, now as valid UTF-8 with replacement characters.
    ASSERT_EQ(Import(R"({"schemaVersion":1,"AppTheme":"Light"})"), 0);
    const QJsonObject stored = ReadJsonObject(SettingsFile());
    EXPECT_EQ(stored.value("AppTheme").toString(), "Light");
    // Each bad sequence becomes one U+FFFD, which is encoded as EF BF BD.
    EXPECT_EQ(stored.value("Note").toString(), QString::fromUtf8("caf\xEF\xBF\xBD \xEF\xBF\xBD"));
}

// These fail for root as well: no permission bits are involved.
TEST_F(SettingsCommand, UnwritableTargetsFailAndLeaveTheTargetUntouched)
{
    WriteFile(root / "plain-file", "not a folder");
    // The target's path runs through a plain file, so its folders cannot be made.
    EXPECT_EQ(Run({"--export-settings", (root / "plain-file" / "sub" / "out.json").string()}), 1);
    EXPECT_EQ(ReadFile(root / "plain-file"), "not a folder");

    WriteFile(root / "out.json", "previous export");
    // A folder in place of the temporary file blocks the write, so the previous export must stay
    // as it was.
    fs::create_directories(root / "out.json.tmp");
    EXPECT_EQ(Run({"--export-settings", (root / "out.json").string()}), 1);
    EXPECT_EQ(ReadFile(root / "out.json"), "previous export");

    const std::string before = R"({"AppTheme":"Light","schemaVersion":1})";
    WriteFile(SettingsFile(), before);
    // The same block for the settings file, so an import must fail without touching the stored
    // settings.
    fs::create_directories(SettingsFile().string() + ".tmp");
    EXPECT_EQ(Import(R"({"schemaVersion":1,"AppTheme":"Dark"})"), 1);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
    // Cleared so that the next step fails only because config is a file.
    fs::remove(SettingsFile().string() + ".tmp");

    // The settings folder's parent is a file.
    fs::remove_all(root / "config");
    WriteFile(root / "config", "a file");
    EXPECT_EQ(Import(R"({"schemaVersion":1,"AppTheme":"Dark"})"), 1);
    EXPECT_EQ(ReadFile(root / "config"), "a file");
}

// Only an exact, separate first argument is a settings command. Case changes, blanks, a value
// joined by "=", a near spelling or a later position all give nullopt, which leaves the run to the
// user interface.
TEST(RunCommandLine, OtherFirstArgumentsLeaveItToTheUserInterface)
{
    const std::vector<std::vector<const char*>> lines = {
        {"lirvo"},
        {"lirvo", "document.pdf", "--export-settings"},
        {"lirvo", "--EXPORT-SETTINGS", "out.json"},
        {"lirvo", "--Import-Settings", "in.json"},
        {"lirvo", "--export-settings=out.json"},
        {"lirvo", "--import-settings=in.json"},
        {"lirvo", " --export-settings", "out.json"},
        {"lirvo", "--export-settings ", "out.json"},
        {"lirvo", "--export-setting", "out.json"},
        {"lirvo", "-export-settings", "out.json"},
        {"lirvo", "", "out.json"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(testing::PrintToString(line));
        std::vector<const char*> argv = line;
        // Null-terminated, as main's argv is.
        argv.push_back(nullptr);
        EXPECT_EQ(Lirvo::RunCommandLine(static_cast<int>(line.size()), argv.data()), std::nullopt);
    }
    // A null argv gives nullopt whatever argc says.
    EXPECT_EQ(Lirvo::RunCommandLine(0, nullptr), std::nullopt);
    EXPECT_EQ(Lirvo::RunCommandLine(2, nullptr), std::nullopt);
}

} // namespace
