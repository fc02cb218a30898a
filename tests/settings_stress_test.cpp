// Two processes rewriting the same settings file at once: every reader, at any moment, must find a
// complete file written by one of them, never a torn or mixed one.
#include "settings/FileSettingsStore.h"
#include "settings/ReadFileBytes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int WritesPerProcess = 200;

// The two writers differ in the length of their files, so that an interleaved write would show.
QString PadFor(const QString& writer)
{
    return writer == "A" ? QString(8, 'a') : QString(700, 'b');
}

// True when the file holds a whole settings object written by one writer.
bool IsWholeFile(const std::string& path, std::string* why)
{
    const std::optional<QByteArray> bytes = lirvo::ReadFileBytes(path);
    if (!bytes) {
        *why = "unreadable";
        return false;
    }
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = "does not parse: " + bytes->toStdString();
        return false;
    }
    const QJsonObject object = document.object();
    const QString writer = object.value("Writer").toString();
    const QString theme = object.value("AppTheme").toString();
    // A writer's first two files have no "Pad" or no "AppTheme" yet.
    const bool padFits = !object.contains("Pad") || object.value("Pad").toString() == PadFor(writer);
    const bool themeFits = !object.contains("AppTheme") || theme == "Light" || theme == "Dark";
    if (object.value("schemaVersion").toDouble() != 1.0 || (writer != "A" && writer != "B") || !padFits
        || !themeFits) {
        *why = "mixed content: " + bytes->toStdString();
        return false;
    }
    return true;
}

// Runs in the child: waits for the start signal, then writes, checking the file after every write.
[[noreturn]] void Writer(const std::string& path, const QString& name, int startPipe)
{
    char go = 0;
    const bool started = ::read(startPipe, &go, 1) == 1;
    int bad = started ? 0 : 1;
    try {
        // Not loaded: each writer's map holds only its own members, so every file is wholly one
        // writer's and a mix of the two can be told.
        lirvo::FileSettingsStore store(path);
        store.Set(u"Writer", name);
        store.Set(u"Pad", PadFor(name));
        for (int i = 0; i < WritesPerProcess; ++i) {
            store.Set(u"AppTheme", i % 2 == 0 ? u"Dark" : u"Light");
            std::string why;
            if (!IsWholeFile(path, &why))
                ++bad;
        }
    } catch (...) {
        bad = 100;
    }
    ::_exit(bad > 100 ? 100 : bad);
}

TEST(SettingsStress, TwoProcessesWritingAtOnceNeverLeaveATornFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string path = temp.filePath("Lirvo/settings.json").toStdString();

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (const QString& name : {QString("A"), QString("B")}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(start[1]);
            Writer(path, name, start[0]);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ASSERT_EQ(::write(start[1], "go", 2), 2);
    ::close(start[1]);

    // Read alongside the writers until both have finished.
    int reads = 0;
    std::vector<std::string> failures;
    std::vector<int> exitCodes;
    while (exitCodes.size() < children.size()) {
        std::string why;
        if (lirvo::ReadFileBytes(path)) {
            ++reads;
            if (!IsWholeFile(path, &why) && failures.size() < 5)
                failures.push_back(why);
        }
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, WNOHANG);
        if (done > 0)
            exitCodes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }

    EXPECT_EQ(exitCodes, (std::vector<int>{0, 0})) << "bad reads seen by the writers";
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_GT(reads, 0);
    std::string why;
    EXPECT_TRUE(IsWholeFile(path, &why)) << why;
}

} // namespace
