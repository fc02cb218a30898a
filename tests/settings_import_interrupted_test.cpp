// An import stopped at every point where it may change a file: the real `lirvo` executable runs with
// a preloaded library that ends it right after its Nth write() or rename(), for N = 1, 2, 3, … until
// an import runs to its end. After every stop the settings file must hold the settings from before
// the import or those after it, whole, never a mix of the two.
#include "ChildProcess.h"
#include "SettingsCommandEnvironment.h"
#include "StopAfterFileCalls.h"
#include "TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

using LirvoTest::ReadFile;
using LirvoTest::WriteFile;

namespace {

// Far more calls than an import makes; reaching it means the import never ends.
constexpr int MaxStoppedCalls = 100;

// True when the settings file's bytes (no value: no file) hold the same JSON object as expected
// (no value: no file).
bool SameSettings(const std::optional<std::string>& stored, const std::optional<std::string>& expected)
{
    if (!stored || !expected)
        return !stored && !expected;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*stored), &error);
    return error.error == QJsonParseError::NoError && document.isObject()
        && document.object() == QJsonDocument::fromJson(QByteArray::fromStdString(*expected)).object();
}

class InterruptedImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(fs::exists(LIRVO_BINARY)) << LIRVO_BINARY << " was not built";
        ASSERT_TRUE(fs::exists(LIRVO_STOP_AFTER_FILE_CALLS_LIBRARY)) << "the preload library was not built";
        root = temp.path().toStdString();
        fs::create_directories(root / "home");
        fs::create_directories(root / "capture");
        fs::create_directories(root / "no-plugins");
    }

    fs::path SettingsFile() const { return root / "config" / "Lirvo" / "settings.json"; }

    LirvoTest::ChildResult RunImport(const std::string& content, int stopAfterCalls)
    {
        WriteFile(root / "import.json", content);
        std::string sanitizerOptions = "verify_asan_link_order=0";
        if (const char* inherited = std::getenv("ASAN_OPTIONS"))
            sanitizerOptions = std::string(inherited) + ":" + sanitizerOptions;
        auto environment = LirvoTest::SettingsCommandEnvironment(root);
        environment["LD_PRELOAD"] = LIRVO_STOP_AFTER_FILE_CALLS_LIBRARY;
        environment[LirvoTest::StopAfterFileCallsVariable] = std::to_string(stopAfterCalls);
        // The sanitizer runtime must otherwise be the first library loaded.
        environment["ASAN_OPTIONS"] = sanitizerOptions;
        return LirvoTest::RunChild(LIRVO_BINARY, {"--import-settings", (root / "import.json").string()}, environment,
                                   (root / "capture").string());
    }

    QTemporaryDir temp;
    fs::path root;
};

TEST_F(InterruptedImport, EveryStopLeavesTheOldSettingsOrTheNewOnes)
{
    struct Case {
        const char* name;
        std::optional<std::string> before; // the settings file; no value: there is none
        std::string after;
    };
    const std::vector<Case> cases = {
        {"settings file with both keys and another member",
            R"({"schemaVersion":1,"AppTheme":"Dark","Transparency":"MicaAlt","Extra":"kept"})",
            R"({"schemaVersion":1,"AppTheme":"Light","Transparency":"None","Extra":"kept"})"},
        {"no settings file yet", std::nullopt,
            R"({"schemaVersion":1,"AppTheme":"Light","Transparency":"None"})"},
    };
    const std::string import = R"({"schemaVersion":1,"AppTheme":"Light","Transparency":"None"})";

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int stops = 0;
        bool completed = false;
        for (int calls = 1; calls <= MaxStoppedCalls && !completed; ++calls) {
            SCOPED_TRACE("stopped after write/rename call " + std::to_string(calls));
            fs::remove_all(root / "config");
            if (c.before)
                WriteFile(SettingsFile(), *c.before);

            const LirvoTest::ChildResult result = RunImport(import, calls);
            ASSERT_TRUE(result.exitCode == LirvoTest::StoppedExitCode || result.exitCode == 0)
                << "exit code " << result.exitCode << ", stderr: " << result.err;
            completed = result.exitCode == 0;
            stops += completed ? 0 : 1;

            const std::optional<std::string> stored = ReadFile(SettingsFile());
            const bool old = SameSettings(stored, c.before);
            const bool updated = SameSettings(stored, c.after);
            EXPECT_TRUE(old || updated) << "the settings file holds " << stored.value_or("no file");
            if (completed) {
                EXPECT_TRUE(updated) << "a finished import holds " << stored.value_or("no file");
            }
        }
        EXPECT_TRUE(completed) << "the import never finished";
        EXPECT_GT(stops, 0) << "the preloaded library never stopped the import";
    }
}

} // namespace
