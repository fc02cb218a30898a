// The settings stores and the two file operations under them, on real files in a temporary folder.
#include "TestFiles.h"
#include "platform/SystemError.h"
#include "settings/FileSettingsStore.h"
#include "settings/PackagedSettingsStore.h"
#include "settings/ReadFileBytes.h"
#include "settings/WriteFileAtomic.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using lirvo::FileSettingsStore;
using lirvo::PackagedSettingsStore;
using lirvo::ReadFileBytes;
using lirvo::WriteFileAtomic;

using LirvoTest::ReadFile;
using LirvoTest::ReadJsonObject;
using LirvoTest::WriteFile;

namespace {

// What the first write of `file` during action held. A second name is linked to the temporary file
// that WriteFileAtomic reuses, so it keeps that write's content even after later writes replaced it.
std::optional<std::string> FirstWrite(const fs::path& file, const std::function<void()>& action)
{
    // The hard link shares the temporary's file, not its name, so once that file is renamed into
    // place the witness still reads the first write's content, while later writes go to a new
    // temporary.
    const fs::path temporary = file.string() + ".tmp";
    const fs::path witness = file.string() + ".first-write";
    WriteFile(temporary, "");
    fs::create_hard_link(temporary, witness);
    action();
    return ReadFile(witness);
}

// Each test gets its own temporary folder, removed with the fixture, and root is its path; a
// failed assertion in SetUp keeps the test body from running.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = temp.path().toStdString();
    }
    QTemporaryDir temp;
    fs::path root;
};

TEST_F(SettingsFiles, ReadFileBytesReturnsRegularFilesWithoutTheirByteOrderMark)
{
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    // Only the full three-byte mark at the very start is removed: two bytes of it, or a mark after
    // a space, come back unchanged, and an embedded NUL does not cut the content short.
    const std::vector<Case> cases = {
        {"plain", "{\"a\":1}", "{\"a\":1}"},
        {"byte-order mark dropped", "\xEF\xBB\xBF{}", "{}"},
        {"byte-order mark only", "\xEF\xBB\xBF", ""},
        {"empty", "", ""},
        {"incomplete mark kept", "\xEF\xBB", "\xEF\xBB"},
        {"mark later kept", " \xEF\xBB\xBF", " \xEF\xBB\xBF"},
        {"binary with NUL", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case, so each read sees only that case's content.
        WriteFile(root / "file", c.content);
        const std::optional<QByteArray> bytes = ReadFileBytes((root / "file").string());
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->toStdString(), c.expected);
    }
}

TEST_F(SettingsFiles, ReadFileBytesRefusesWhatIsNotASaneRegularFile)
{
    // Each path below must be turned down rather than read: a missing name, a folder, a FIFO that
    // has no writer, an endless and an empty character device, and a file one byte over the cap.
    fs::create_directories(root / "folder");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    {
        std::ofstream big(root / "big", std::ios::binary);
    }
    fs::resize_file(root / "big", lirvo::MaxReadFileBytes + 1); // sparse, costs no disk
    const std::vector<std::string> refused = {
        (root / "missing").string(),
        (root / "folder").string(),
        (root / "fifo").string(),
        "/dev/zero",
        "/dev/null",
        (root / "big").string(),
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(ReadFileBytes(path).has_value());
    }

    // Shrunk to exactly the cap, the same file is accepted and read in full, so the limit is
    // inclusive.
    fs::resize_file(root / "big", lirvo::MaxReadFileBytes);
    const std::optional<QByteArray> atCap = ReadFileBytes((root / "big").string());
    ASSERT_TRUE(atCap.has_value());
    EXPECT_EQ(static_cast<std::size_t>(atCap->size()), lirvo::MaxReadFileBytes);
}

TEST_F(SettingsFiles, WriteFileAtomicCreatesFoldersAndReplacesWholly)
{
    // Two levels of missing folders are created by the write itself.
    const fs::path target = root / "a" / "b" / "settings.json";
    WriteFileAtomic(target.string(), "first, longer content");
    EXPECT_EQ(ReadFile(target), "first, longer content");

    // A temporary file left behind by an earlier failure is truncated, not written over in place.
    WriteFile(target.string() + ".tmp", "stale temporary content that is much longer");
    // The target must hold exactly "second", with no tail left from the longer stale text, and the
    // temporary must be gone after the rename.
    WriteFileAtomic(target.string(), "second");
    EXPECT_EQ(ReadFile(target), "second");
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));

    // Empty content is written as an empty file, not skipped.
    WriteFileAtomic(target.string(), "");
    EXPECT_EQ(ReadFile(target), "");
}

TEST_F(SettingsFiles, WriteFileAtomicFailuresLeaveTheTargetUntouched)
{
    // A path component that is a file.
    WriteFile(root / "plain", "file");
    // The path runs through a regular file, so creating its folders fails; the error carries
    // ENOTDIR and names the operation that failed.
    try {
        WriteFileAtomic((root / "plain" / "sub" / "x.json").string(), "new");
        FAIL() << "no error raised";
    } catch (const Lirvo::SystemError& error) {
        EXPECT_EQ(error.code(), ENOTDIR);
        EXPECT_NE(std::string(error.what()).find("create_directories"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(root / "plain"), "file");

    // The temporary name is taken by a folder, a FIFO, or a symbolic link to some other file.
    const fs::path target = root / "target.json";
    WriteFile(target, "old");
    WriteFile(root / "elsewhere", "elsewhere");
    // Each blocker takes the temporary name, and the write must throw rather than write through
    // it; in the symbolic link case the link's target must also stay unchanged.
    const std::vector<std::function<void(const fs::path&)>> blockers = {
        [](const fs::path& p) { fs::create_directories(p); },
        [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
        [this](const fs::path& p) { fs::create_symlink(root / "elsewhere", p); },
    };
    for (std::size_t i = 0; i < blockers.size(); ++i) {
        SCOPED_TRACE(i);
        const fs::path temporary = target.string() + ".tmp";
        blockers[i](temporary);
        EXPECT_THROW(WriteFileAtomic(target.string(), "new"), Lirvo::SystemError);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(ReadFile(root / "elsewhere"), "elsewhere");
        // Removing the blocker (the folder, the FIFO, or the link itself rather than what it
        // points to) frees the name for the next case.
        fs::remove(temporary);
    }
}

TEST_F(SettingsFiles, FileStoreKeepsStringMembersAndDropsOthersOnSave)
{
    const fs::path path = root / "Lirvo" / "settings.json";
    // Numbers, booleans and arrays are not kept on load, and that includes the numeric
    // schemaVersion, as the Get calls below show.
    WriteFile(path, R"({"schemaVersion":7,"AppTheme":"Dark","Other":"kept","Flag":true,"List":[1]})");
    FileSettingsStore store(path.string());
    store.Load();
    EXPECT_EQ(store.Get(u"AppTheme"), QString("Dark"));
    EXPECT_EQ(store.Get(u"Other"), QString("kept"));
    EXPECT_EQ(store.Get(u"Flag"), std::nullopt);
    EXPECT_EQ(store.Get(u"schemaVersion"), std::nullopt);
    EXPECT_EQ(store.Get(u"Transparency"), std::nullopt);

    // Set saves at once, so the file can be read straight after it with no other call.
    store.Set(u"Transparency", u"Mica");
    const QJsonObject saved = ReadJsonObject(path);
    // QJsonObject keeps its keys sorted, and upper-case letters sort before lower-case ones, which
    // puts schemaVersion last; Flag and List are gone from the file.
    EXPECT_EQ(saved.keys(), (QStringList{"AppTheme", "Other", "Transparency", "schemaVersion"}));
    // The loaded schemaVersion 7 is not written back; the saved one is the number 1.
    EXPECT_EQ(saved.value("schemaVersion").toDouble(), 1.0);
    EXPECT_TRUE(saved.value("schemaVersion").isDouble());
    EXPECT_EQ(saved.value("AppTheme").toString(), "Dark");
    EXPECT_EQ(saved.value("Other").toString(), "kept");
    EXPECT_EQ(saved.value("Transparency").toString(), "Mica");
}

TEST_F(SettingsFiles, FileStoreParsesAndSerializesBytesWithoutAFile)
{
    using Values = FileSettingsStore::Values;
    // Only string members survive parsing, so the numeric schemaVersion is dropped just like N.
    EXPECT_EQ(FileSettingsStore::ParseValues(R"({"schemaVersion":1,"AppTheme":"Dark","N":2})"),
              (Values{{"AppTheme", "Dark"}}));
    // An invalid UTF-8 byte does not reject the file; it becomes U+FFFD in the value.
    EXPECT_EQ(FileSettingsStore::ParseValues("{\"AppTheme\":\"D\xffrk\"}"), (Values{{"AppTheme", QString::fromUtf16(u"D\uFFFDrk")}}));
    // A JSON array, or no bytes at all, gives no values, which differs from an object that merely
    // has no string members.
    EXPECT_EQ(FileSettingsStore::ParseValues("[]"), std::nullopt);
    EXPECT_EQ(FileSettingsStore::ParseValues(""), std::nullopt);
    // Serializing adds schemaVersion 1 as a number unless the values already hold a schemaVersion,
    // which is then written as the string it is.
    EXPECT_EQ(FileSettingsStore::SerializeValues({{"AppTheme", "Dark"}}), R"({"AppTheme":"Dark","schemaVersion":1})");
    EXPECT_EQ(FileSettingsStore::SerializeValues({{"schemaVersion", "v9"}}), R"({"schemaVersion":"v9"})");
}

TEST_F(SettingsFiles, FileStoreLoadVariants)
{
    const fs::path path = root / "settings.json";

    // A string schemaVersion is a member like any other and is written back as it was.
    WriteFile(path, "\xEF\xBB\xBF{\"schemaVersion\":\"v9\",\"AppTheme\":\"Light\"}");
    {
        FileSettingsStore store(path.string());
        store.Load();
        EXPECT_EQ(store.Get(u"AppTheme"), QString("Light"));
        store.Set(u"AppTheme", u"Dark");
        const QJsonObject saved = ReadJsonObject(path);
        EXPECT_EQ(saved.value("schemaVersion").toString(), "v9");
        EXPECT_EQ(saved.value("AppTheme").toString(), "Dark");
        EXPECT_FALSE(ReadFile(path)->starts_with("\xEF\xBB\xBF"));
    }

    // No file: nothing is created by loading; each Set writes the whole file, also for an unchanged value.
    fs::remove(path);
    FileSettingsStore store(path.string());
    store.Load();
    // Load on a missing file gives an empty store without raising and leaves no file behind.
    EXPECT_FALSE(fs::exists(path));
    store.Set(u"AppTheme", u"Dark");
    fs::remove(path);
    store.Set(u"AppTheme", u"Dark");
    EXPECT_EQ(ReadJsonObject(path).value("AppTheme").toString(), "Dark");
}

TEST_F(SettingsFiles, FileStoreSetThatCannotSaveRaisesAndKeepsTheValueInMemory)
{
    const fs::path folder = root / "Lirvo";
    const fs::path path = folder / "settings.json";
    WriteFile(path, R"({"AppTheme":"Light"})");
    FileSettingsStore store(path.string());
    store.Load();

    // A folder at the temporary name makes the save fail after the value has already changed in
    // memory.
    fs::create_directories(path.string() + ".tmp");
    EXPECT_THROW(store.Set(u"AppTheme", u"Dark"), Lirvo::SystemError);
    // The map keeps the new value even though the save threw, while the file keeps its old content
    // byte for byte.
    EXPECT_EQ(store.Get(u"AppTheme"), QString("Dark"));
    EXPECT_EQ(ReadFile(path), R"({"AppTheme":"Light"})");

    fs::remove(path.string() + ".tmp");
    // Once the name is free again, the next Set writes the whole map, so the earlier unsaved Dark
    // reaches the file too.
    store.Set(u"Transparency", u"None");
    const QJsonObject saved = ReadJsonObject(path);
    EXPECT_EQ(saved.value("AppTheme").toString(), "Dark");
    EXPECT_EQ(saved.value("Transparency").toString(), "None");
}

TEST_F(SettingsFiles, PackagedStoreReadsOnlyStringValuesAndKeepsOtherEntries)
{
    const fs::path container = root / "sandbox" / "local-settings.json";
    // Neither the container nor its folder exists yet, and Get on them reads as absent instead of
    // raising.
    PackagedSettingsStore store(container.string());
    EXPECT_EQ(store.Get(u"AppTheme"), std::nullopt);

    WriteFile(container, R"({"AppTheme":2,"Transparency":"Mica","Window":{"w":3}})");
    EXPECT_EQ(store.Get(u"AppTheme"), std::nullopt) << "a number reads as absent";
    EXPECT_EQ(store.Get(u"Transparency"), QString("Mica"));

    // Set rewrites only its own key: the string Transparency and the nested Window object, which
    // Get cannot read, both stay in the file.
    store.Set(u"AppTheme", u"Dark");
    EXPECT_EQ(store.Get(u"AppTheme"), QString("Dark"));
    const QJsonObject saved = ReadJsonObject(container);
    EXPECT_EQ(saved.value("Transparency").toString(), "Mica");
    EXPECT_EQ(saved.value("Window").toObject().value("w").toInt(), 3);

    // Stateless: a change made to the container by someone else is seen at the next Get.
    WriteFile(container, R"({"AppTheme":"Light"})");
    EXPECT_EQ(store.Get(u"AppTheme"), QString("Light"));
    // The outside rewrite dropped Transparency, and Get sees that at once, so no values are cached
    // between calls.
    EXPECT_EQ(store.Get(u"Transparency"), std::nullopt);

    WriteFile(root / "plain", "file");
    // A parent that is a regular file makes Set raise the same SystemError as the file store does.
    PackagedSettingsStore broken((root / "plain" / "c.json").string());
    EXPECT_THROW(broken.Set(u"AppTheme", u"Dark"), Lirvo::SystemError);
}

TEST_F(SettingsFiles, SetManyStoresEveryEntryInOneWriteOfTheFile)
{
    struct Case {
        const char* name;
        // open returns a store ready for use, and for the file store it loads first so that the
        // file's Other member is in its map.
        std::function<std::unique_ptr<lirvo::ISettingsStore>(const std::string&)> open;
    };
    const std::vector<Case> cases = {
        {"settings file",
            [](const std::string& path) {
                auto store = std::make_unique<FileSettingsStore>(path);
                store->Load();
                return store;
            }},
        {"packaged container", [](const std::string& path) { return std::make_unique<PackagedSettingsStore>(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named after the case, so the two stores never share a
        // file.
        const fs::path path = root / c.name / "settings.json";
        WriteFile(path, R"({"AppTheme":"Dark","Transparency":"MicaAlt","Other":"kept"})");
        const std::unique_ptr<lirvo::ISettingsStore> store = c.open(path.string());

        // Added comes twice to check that entries apply in order, the later value replacing the
        // earlier one within the same write.
        const lirvo::SettingsEntry entries[] = {
            {u"AppTheme", u"Light"}, {u"Transparency", u"None"}, {u"Added", u"first"}, {u"Added", u"last"}};
        // If SetMany saved after each entry, the witness would hold only the first of those saves
        // and would differ from the final file.
        const std::optional<std::string> firstWrite = FirstWrite(path, [&] { store->SetMany(entries); });
        EXPECT_EQ(firstWrite, ReadFile(path)) << "the first write must already hold every entry";

        const QJsonObject saved = ReadJsonObject(path);
        EXPECT_EQ(saved.value("AppTheme").toString(), "Light");
        EXPECT_EQ(saved.value("Transparency").toString(), "None");
        EXPECT_EQ(saved.value("Other").toString(), "kept");
        EXPECT_EQ(saved.value("Added").toString(), "last") << "a later entry wins";
        EXPECT_EQ(store->Get(u"Added"), QString("last"));
    }
}

} // namespace
