#include "platform/FilePaths.h"
#include "platform/AppPaths.h"
#include "platform/FileOpenDialog.h"

#include "support/QtTestApplication.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Lirvo;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

TEST(MakeAbsolutePath, IsLexicalAndKeepsSymbolicLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = QDir(dir.path()).canonicalPath();
    ASSERT_TRUE(QDir(root).mkpath("real/deep"));
    ASSERT_TRUE(QFile::link(root + "/real/deep", root + "/link"));
    // Resolving the link first would give <root>/real/f.pdf.
    EXPECT_EQ(MakeAbsolutePath("link/../f.pdf", root), root + "/f.pdf");
    EXPECT_EQ(MakeAbsolutePath("link/./f.pdf", root), root + "/link/f.pdf");
    EXPECT_EQ(MakeAbsolutePath("", root), QString());
    EXPECT_EQ(MakeAbsolutePath("a.pdf", "relative/base"), QString());
    EXPECT_EQ(MakeAbsolutePath("/..", root), QString("/"));
    // Without a directory, the process's current one.
    EXPECT_EQ(MakeAbsolutePath("x.pdf"), QDir::currentPath() + "/x.pdf");
}


TEST(IsRegularFile, OnlyRegularFilesAfterLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    QFile regular(base + "/doc.pdf");
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("%PDF-1.4\n");
    regular.close();
    ASSERT_TRUE(QDir(base).mkdir("folder.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(base + "/fifo.pdf").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(base + "/doc.pdf", base + "/link.pdf"));
    ASSERT_TRUE(QFile::link(base + "/fifo.pdf", base + "/fifolink.pdf"));
    ASSERT_TRUE(QFile::link(base + "/missing.pdf", base + "/dangling.pdf"));
    EXPECT_TRUE(IsRegularFile(base + "/doc.pdf"));
    EXPECT_TRUE(IsRegularFile(base + "/link.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/folder.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/fifo.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/fifolink.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/dangling.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/missing.pdf"));
    EXPECT_FALSE(IsRegularFile("/dev/null"));
    EXPECT_FALSE(IsRegularFile(""));
}

class FileOpenDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }
};

TEST_F(FileOpenDialogTest, TheSeamReplacesThePicker)
{
    QWidget window;
    FileOpenDialog dialog(&window);
    QWidget* seenParent = nullptr;
    dialog.setPicker([&](QWidget* parent, FileOpenDialog::Done done) {
        seenParent = parent;
        done("/tmp/picked.pdf");
    });
    QString answer;
    dialog.pickPdfFile([&](const QString& path) { answer = path; });
    EXPECT_EQ(seenParent, &window);
    EXPECT_EQ(answer, QString("/tmp/picked.pdf"));
}

TEST_F(FileOpenDialogTest, RealDialogOffersPdfFilesAndAnswersOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.path() + "/a.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QWidget window;
    window.show();
    FileOpenDialog dialog(&window);
    std::vector<QString> answers;
    dialog.pickPdfFile([&](const QString& path) { answers.push_back(path); });
    EXPECT_TRUE(answers.empty()) << "the answer comes later";
    QPointer<QFileDialog> shown = window.findChild<QFileDialog*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->nameFilters(), QStringList{"PDF documents (*.pdf)"});
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFile);
    shown->setDirectory(dir.path());
    shown->selectFile(dir.path() + "/a.pdf");
    QMetaObject::invokeMethod(shown.data(), "accept"); // a slot, as the Open button calls it
    ASSERT_EQ(answers.size(), size_t(1));
    EXPECT_EQ(answers[0], QFileInfo(dir.path() + "/a.pdf").absoluteFilePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }));

    dialog.pickPdfFile([&](const QString& path) { answers.push_back(path); });
    shown = window.findChild<QFileDialog*>();
    ASSERT_NE(shown, nullptr);
    shown->reject();
    ASSERT_EQ(answers.size(), size_t(2));
    EXPECT_EQ(answers[1], QString()) << "cancel answers with an empty path";
}

TEST_F(FileOpenDialogTest, AssetsLieBesideTheExecutable)
{
    EXPECT_EQ(ApplicationDirectory(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(ApplicationAssetPath("logo.ico"), QCoreApplication::applicationDirPath() + "/Assets/logo.ico");
}

} // namespace
