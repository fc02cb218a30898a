/*
 * Checks the helpers that handle file paths as raw bytes, and the PDF open dialog. Many names here
 * carry Latin-1 bytes such as \xe9 that are not valid UTF-8, so decoding them to QString loses
 * which byte was there. The tests therefore compare QByteArray paths. They cover: removal of such
 * names by ByteNamedTemporaryDir; lexical absolute paths; regular-file checks that follow links;
 * display names; finding the bytes behind a decoded path when exactly one name matches; the
 * dialog's picker seam and the real QFileDialog; and where assets lie.
 */
#include "platform/FilePaths.h"
#include "platform/AppPaths.h"
#include "platform/DecodedPathLookup.h"
#include "platform/FileOpenDialog.h"

#include "support/ByteNamedTemporaryDir.h"
#include "support/QtTestApplication.h"
#include "support/ReadableBytes.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Lirvo;
using LirvoTest::ByteNamedTemporaryDir;

// Lets gtest print a QString in failure messages as quoted text instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

TEST(ByteNamedTemporaryDir, GoesWithEveryNameInItWhateverItsBytes)
{
    // The path outlives the directory object so the check after the block can look for it.
    QByteArray base;
    {
        ByteNamedTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        base = QFile::encodeName(dir.path());
        // A directory and files named with bytes that are not UTF-8, among them \xff, show removal
        // works whatever the bytes.
        ASSERT_EQ(::mkdir((base + "/d\xe9j\xe0").constData(), 0700), 0);
        for (const QByteArray name : {"/caf\xe9.pdf", "/d\xe9j\xe0/\xff.PDF", "/plain.pdf"}) {
            const int fd = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0) << LirvoTest::Readable(name);
            ::close(fd);
        }
    }
    struct stat info {};
    // lstat fails once the directory is gone; it does not follow a link, so a leftover link would
    // also count.
    EXPECT_NE(::lstat(base.constData(), &info), 0) << LirvoTest::Readable(base) << " is left behind";
}

TEST(MakeAbsolutePath, IsLexicalAndKeepsSymbolicLinks)
{
    ByteNamedTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The canonical path has no links of its own, so the expected strings below match exactly.
    const QByteArray root = QFile::encodeName(QDir(dir.path()).canonicalPath());
    ASSERT_TRUE(QDir(QFile::decodeName(root)).mkpath("real/deep"));
    ASSERT_EQ(::symlink((root + "/real/deep").constData(), (root + "/link").constData()), 0);
    // Resolving the link first would give <root>/real/f.pdf.
    EXPECT_EQ(MakeAbsolutePath("link/../f.pdf", root), root + "/f.pdf");
    // A "." step is dropped, but the link stays in the path.
    EXPECT_EQ(MakeAbsolutePath("link/./f.pdf", root), root + "/link/f.pdf");
    // An empty path has no absolute form, so the answer is empty.
    EXPECT_EQ(MakeAbsolutePath("", root), QByteArray());
    // A relative base cannot make an absolute path, so the answer is empty.
    EXPECT_EQ(MakeAbsolutePath("a.pdf", "relative/base"), QByteArray());
    // ".." at the root stays at "/".
    EXPECT_EQ(MakeAbsolutePath("/..", root), QByteArray("/"));
    // Without a directory, the process's current one, as bytes even when they are no UTF-8.
    const QByteArray current = root + "/d\xe9j\xe0";
    ASSERT_EQ(::mkdir(current.constData(), 0700), 0);
    // The previous directory is restored before the check, so a failed comparison leaves the
    // process in its old working directory.
    const QByteArray previous = QFile::encodeName(QDir::currentPath());
    ASSERT_EQ(::chdir(current.constData()), 0);
    const QByteArray made = MakeAbsolutePath("caf\xe9.pdf");
    ASSERT_EQ(::chdir(previous.constData()), 0);
    EXPECT_EQ(made, current + "/caf\xe9.pdf");
}

TEST(IsRegularFile, OnlyRegularFilesAfterLinks)
{
    ByteNamedTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    for (const QByteArray name : {"/doc.pdf", "/caf\xe9.pdf"}) {
        const int file = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    ASSERT_EQ(::mkdir((base + "/folder.pdf").constData(), 0700), 0);
    ASSERT_EQ(::mkfifo((base + "/fifo.pdf").constData(), 0600), 0);
    // Links to a regular file, to a FIFO, and to nothing, each checked below after following.
    ASSERT_EQ(::symlink((base + "/doc.pdf").constData(), (base + "/link.pdf").constData()), 0);
    ASSERT_EQ(::symlink((base + "/fifo.pdf").constData(), (base + "/fifolink.pdf").constData()), 0);
    ASSERT_EQ(::symlink((base + "/missing.pdf").constData(), (base + "/dangling.pdf").constData()), 0);
    EXPECT_TRUE(IsRegularFile(base + "/doc.pdf"));
    EXPECT_TRUE(IsRegularFile(base + "/caf\xe9.pdf"));
    EXPECT_TRUE(IsRegularFile(base + "/link.pdf"));
    // \xef\xbf\xbd is U+FFFD in UTF-8, the bytes the name \xe9 turns into if decoded and encoded
    // again; no file has that name.
    EXPECT_FALSE(IsRegularFile(base + "/caf\xef\xbf\xbd.pdf")) << "its name decoded and encoded again";
    // The explicit length 13 keeps the embedded NUL, 8 bytes of "/doc.pdf", the NUL, then ".pdf";
    // a C string call would see only doc.pdf.
    EXPECT_FALSE(IsRegularFile(base + QByteArray("/doc.pdf\0.pdf", 13))) << "cut at its NUL it names doc.pdf";
    EXPECT_FALSE(IsRegularFile(base + "/folder.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/fifo.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/fifolink.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/dangling.pdf"));
    EXPECT_FALSE(IsRegularFile(base + "/missing.pdf"));
    // /dev/null exists but is a character device.
    EXPECT_FALSE(IsRegularFile("/dev/null"));
    EXPECT_FALSE(IsRegularFile(""));
}

TEST(DisplayName, TheLastNameDecodedWithReplacementCharactersAndControlPictures)
{
    // A lone \xe9 decodes to U+FFFD, while \xc3\xa9 is valid UTF-8 for é. Control bytes map to
    // control pictures, e.g. \n (0x0A) to U+240A and 0x7F to U+2421. Spaces and ~ stay as they
    // are, and a path without a slash is its own last name.
    struct Case {
        QByteArray path;
        QString shown;
    } cases[] = {
        {"/tmp/report.pdf", QStringLiteral("report.pdf")},
        {"/d\xe9j\xe0/caf\xe9.pdf", QStringLiteral("caf\uFFFD.pdf")},
        {"/tmp/R\xc3\xa9sum\xc3\xa9.pdf", QStringLiteral("R\u00E9sum\u00E9.pdf")},
        {"plain", QStringLiteral("plain")},
        {"/tmp/two\nlines.pdf", QStringLiteral("two\u240Alines.pdf")},
        {"/tmp/\x01tab\there\rnow\x1b\x1f\x7f.pdf", QStringLiteral("\u2401tab\u2409here\u240Dnow\u241B\u241F\u2421.pdf")},
        {"/tmp/ space ~.pdf", QStringLiteral(" space ~.pdf")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayName(c.path), c.shown) << LirvoTest::Readable(c.path);
}

TEST(FindPathBytes, FindsTheBytesBehindADecodedPath)
{
    ByteNamedTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    ASSERT_EQ(::mkdir((base + "/d\xe9j\xe0").constData(), 0700), 0);
    for (const QByteArray name : {"plain.pdf", "d\xe9j\xe0/caf\xe9.pdf", "twin\xe9.pdf", "twin\xe8.pdf", "r\xc3\xa9sum\xc3\xa9.pdf"}) {
        const int file = ::open((base + '/' + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    struct Case {
        QString decoded;
        QByteArray found; // empty: no file found
    } cases[] = {
        {QFile::decodeName(base + "/plain.pdf"), base + "/plain.pdf"},
        {QFile::decodeName(base + "/d\xe9j\xe0/caf\xe9.pdf"), base + "/d\xe9j\xe0/caf\xe9.pdf"},
        {QFile::decodeName(base + "/r\xc3\xa9sum\xc3\xa9.pdf"), base + "/r\xc3\xa9sum\xc3\xa9.pdf"},
        {QFile::decodeName(base + "/d\xe9j\xe0/../plain.pdf"), base + "/d\xe9j\xe0/../plain.pdf"},
        {QFile::decodeName(base + "/d\xe9j\xe0"), base + "/d\xe9j\xe0"},
        {QFile::decodeName(base + "/twin\xe9.pdf"), {}}, // two names read alike: which one is unknown
        {QFile::decodeName(base + "/d\xe9j\xe0/missing.pdf"), {}},
        {QStringLiteral("relative/plain.pdf"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPathBytes(c.decoded), c.found) << c.decoded.toStdString();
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
    // The picker stands in for the real dialog; it answers synchronously, so the answer is set by
    // the time pickPdfFile returns.
    dialog.setPicker([&](QWidget* parent, FileOpenDialog::Done done) {
        seenParent = parent;
        done("/tmp/picked.pdf");
    });
    QByteArray answer;
    dialog.pickPdfFile([&](const QByteArray& path) { answer = path; });
    EXPECT_EQ(seenParent, &window);
    EXPECT_EQ(answer, QByteArray("/tmp/picked.pdf"));
}

TEST_F(FileOpenDialogTest, RealDialogOffersPdfFilesAndAnswersOnce)
{
    ByteNamedTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.path() + "/a.pdf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QWidget window;
    window.show();
    FileOpenDialog dialog(&window);
    std::vector<QByteArray> answers;
    dialog.pickPdfFile([&](const QByteArray& path) { answers.push_back(path); });
    EXPECT_TRUE(answers.empty()) << "the answer comes later";
    // QPointer turns null when the dialog is deleted, which later shows the dialog goes away after
    // answering.
    QPointer<QFileDialog> shown = window.findChild<QFileDialog*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->nameFilters(), QStringList{"PDF documents (*.pdf)"});
    EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
    EXPECT_EQ(shown->fileMode(), QFileDialog::ExistingFile);
    shown->setDirectory(dir.path());
    shown->selectFile(dir.path() + "/a.pdf");
    // Called on the same thread, so accept runs at once and the answer arrives before the next
    // line.
    QMetaObject::invokeMethod(shown.data(), "accept"); // a slot, as the Open button calls it
    ASSERT_EQ(answers.size(), size_t(1));
    // The answer is the file's absolute path encoded as bytes.
    EXPECT_EQ(answers[0], QFile::encodeName(QFileInfo(dir.path() + "/a.pdf").absoluteFilePath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }));

    dialog.pickPdfFile([&](const QByteArray& path) { answers.push_back(path); });
    shown = window.findChild<QFileDialog*>();
    ASSERT_NE(shown, nullptr);
    // A rejected dialog answers at once, with an empty path.
    shown->reject();
    ASSERT_EQ(answers.size(), size_t(2));
    EXPECT_EQ(answers[1], QByteArray()) << "cancel answers with an empty path";
}

TEST_F(FileOpenDialogTest, RealDialogAnswersTheBytesOfANameThatIsNotUtf8)
{
    ByteNamedTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    for (const QByteArray name : {"/caf\xe9.pdf", "/twin\xe9.pdf", "/twin\xe8.pdf"}) {
        const int file = ::open((base + name).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
    }
    // Qt answers a pick it cannot find with a modal message box; it is closed and kept, so a refusal
    // shows in the test instead of hanging it.
    QStringList refusals;
    // Polls every 50 ms for a modal message box and records its text before closing it.
    QTimer closer;
    closer.callOnTimeout([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refusals << box->text();
            box->reject();
        }
    });
    closer.start(50);

    struct Case {
        QByteArray picked;
        bool accepted; // false: refused, as two names read alike and which one was meant is unknown
    } cases[] = {{base + "/caf\xe9.pdf", true}, {base + "/twin\xe9.pdf", false}};
    for (const Case& c : cases) {
        // Percent-encoding makes the raw bytes readable in the trace.
        SCOPED_TRACE(c.picked.toPercentEncoding("/").toStdString());
        refusals.clear();
        QWidget window;
        window.show();
        FileOpenDialog dialog(&window);
        std::vector<QByteArray> answers;
        dialog.pickPdfFile([&](const QByteArray& path) { answers.push_back(path); });
        QPointer<QFileDialog> shown = window.findChild<QFileDialog*>();
        ASSERT_NE(shown, nullptr);
        // The dialog lists the name decoded, with a replacement character for its Latin-1 byte.
        shown->selectFile(QFile::decodeName(c.picked));
        QMetaObject::invokeMethod(shown.data(), "accept");
        if (c.accepted) {
            EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
            ASSERT_EQ(answers.size(), size_t(1));
            EXPECT_EQ(answers[0], c.picked);
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }));
        } else {
            EXPECT_EQ(refusals.size(), 1);
            EXPECT_TRUE(answers.empty()) << "a refused pick leaves the dialog open";
            // After the refusal the dialog is still open, and rejecting it gives the one empty
            // answer.
            shown->reject();
            ASSERT_EQ(answers.size(), size_t(1));
            EXPECT_EQ(answers[0], QByteArray());
        }
    }
}

TEST_F(FileOpenDialogTest, AssetsLieBesideTheExecutable)
{
    // Assets are looked up in an Assets directory under the one Qt reports for the executable.
    EXPECT_EQ(ApplicationDirectory(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(ApplicationAssetPath("logo.ico"), QCoreApplication::applicationDirPath() + "/Assets/logo.ico");
}

} // namespace
