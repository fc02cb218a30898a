// `cmake --install` into a temporary prefix: the executable with its icon beside it, the command on
// PATH as a link, and a desktop entry that associates PDF files and passes them on as URIs, one per start.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Key=value lines of the [Desktop Entry] group (";" is a list separator there, not a comment).
std::map<std::string, std::string> ReadDesktopEntry(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<std::string, std::string> entry;
    bool inGroup = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith('['))
            inGroup = line.trimmed() == "[Desktop Entry]";
        else if (const qsizetype equals = line.indexOf('='); inGroup && equals > 0)
            entry[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
    }
    return entry;
}

TEST(InstallLayout, InstallsTheViewerItsIconAndTheDesktopEntry)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral(LIRVO_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(LIRVO_BINARY_DIR), QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QFileInfo command(prefix.filePath(QStringLiteral("bin/lirvo")));
    ASSERT_TRUE(command.isSymLink());
    const QFileInfo executable(command.canonicalFilePath());
    EXPECT_TRUE(executable.isExecutable());
    EXPECT_TRUE(QFileInfo::exists(executable.dir().filePath(QStringLiteral("Assets/logo.ico"))));
    EXPECT_TRUE(QFileInfo::exists(prefix.filePath(QStringLiteral("share/icons/hicolor/256x256/apps/lirvo.png"))));
    // The licence goes wherever the program goes.
    EXPECT_TRUE(QFileInfo::exists(prefix.filePath(QStringLiteral("share/doc/lirvo/LICENSE"))));

    const QString desktopPath = prefix.filePath(QStringLiteral("share/applications/lirvo.desktop"));
    ASSERT_TRUE(QFileInfo::exists(desktopPath));
    const std::map<std::string, std::string> entry = ReadDesktopEntry(desktopPath);
    // %u: one URI per start, so a launcher given several files starts the viewer once for each (a
    // start opens one document; %U would hand it all of them).
    EXPECT_EQ(entry.at("Exec"), "lirvo %u");
    EXPECT_EQ(entry.at("Icon"), "lirvo");
    EXPECT_EQ(entry.at("MimeType"), "application/pdf;");
    EXPECT_EQ(entry.at("Type"), "Application");

    // The installed command runs: a settings export needs no display.
    QProcess exported;
    exported.setProcessEnvironment([&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), prefix.filePath(QStringLiteral("config")));
        environment.remove(QStringLiteral("DISPLAY"));
        return environment;
    }());
    exported.start(command.filePath(), {QStringLiteral("--export-settings"), prefix.filePath(QStringLiteral("out.json"))});
    ASSERT_TRUE(exported.waitForFinished(30000));
    EXPECT_EQ(exported.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(prefix.filePath(QStringLiteral("out.json"))));
}

} // namespace
