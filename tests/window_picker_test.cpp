// The two open buttons of the real window through the file picker seam: both run the same handler,
// the picked file opens (without a type test of its own), a cancel or a pick during a load opens
// nothing, and an answer that arrives after the window is gone does nothing.
#include "platform/DropPanel.h"

#include "support/ByteNamedTemporaryDir.h"
#include "support/OpenFiles.h"
#include "support/SourcesHarness.h"
#include "support/WorkerGate.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Lirvo;
using namespace LirvoTest;
using namespace LirvoTest::Sources;

namespace {

// Stands in for the dialog: answers each request with the next path of `answers` ("" is a cancel),
// at once or from the event loop, and records the parent it was given.
struct ScriptedPicker {
    // Consumed front first, one path per request; once it runs out, every further request gets an
    // empty answer, which is a cancel.
    QByteArrayList answers;
    bool answerLater = false;
    // One entry per request, held ones included, so its size counts how many times the window
    // asked for a file.
    std::vector<QWidget*> parents;
    FileOpenDialog::Done pending; // kept when `hold` is set
    // When set, the picker records the parent, stores the callback and answers nothing; only the
    // latest held callback is kept, so the test must call `pending` itself.
    bool hold = false;

    FileOpenDialog::Picker picker()
    {
        // The lambda keeps only `this`, so the ScriptedPicker must outlive every window using it;
        // assigning a fresh ScriptedPicker to the same member keeps its address, so earlier
        // lambdas see the new state.
        return [this](QWidget* parent, FileOpenDialog::Done done) {
            parents.push_back(parent);
            if (hold) {
                pending = std::move(done);
                return;
            }
            // The answer is taken at request time, before the delay is chosen, so a late answer is
            // still the path queued when the button was clicked.
            const QByteArray answer = answers.isEmpty() ? QByteArray() : answers.takeFirst();
            // A zero-delay single shot runs `done` from the event loop after the click handler has
            // returned, instead of inside it.
            if (answerLater)
                QTimer::singleShot(0, [done = std::move(done), answer] { done(answer); });
            else
                done(answer);
        };
    }
};

class WindowPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window = StartWindow();
        ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
        // Installed once the start tab exists; every open button in the test then goes through
        // `script` rather than a real dialog.
        window->fileOpenDialog().setPicker(script.picker());
    }

    QAbstractButton* button(const char* name) const
    {
        return window->findChild<QAbstractButton*>(QLatin1String(name));
    }

    // Settle runs what is queued first, so a late or delayed answer would already have opened its
    // tab before the checks.
    void expectNothingOpened()
    {
        Settle();
        EXPECT_FALSE(window->isLoading());
        EXPECT_EQ(window->elements().Tabs->count(), 1);
        EXPECT_EQ(ShownTab(*window), nullptr);
        EXPECT_EQ(SelectedItem(*window)->header(), "New document");
        EXPECT_TRUE(window->elements().EmptyTabPanel->isVisible());
    }

    QDir dir() const { return QDir(folder.path()); }
    // A path in the test's folder as the picker answers it: the file system's bytes.
    QByteArray file(const QString& name) const { return QFile::encodeName(dir().filePath(name)); }
    QByteArray pdf(const QString& name, int pages) const { return QFile::encodeName(WriteColourPdf(dir(), name, pages)); }

    ByteNamedTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    ScriptedPicker script;
};

TEST_F(WindowPickerTest, BothOpenButtonsPickAndOpenIntoTheEmptyTab)
{
    struct Case {
        const char* button;
        bool answerLater;
    } cases[] = {{"OpenButton", false}, {"SecondOpenButton", false}, {"OpenButton", true}, {"SecondOpenButton", true}};
    // Numbers the files picked1.pdf to picked4.pdf, so each case's title check can only match its
    // own pick.
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.answerLater ? ", answer later" : ", answer at once"));
        // Replacing the unique_ptr destroys the previous case's window, so each case starts from a
        // fresh empty tab.
        window = StartWindow();
        ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));
        // Reset so `parents` holds only this case's request and no answers are left over from the
        // case before.
        script = ScriptedPicker{};
        script.answerLater = c.answerLater;
        window->fileOpenDialog().setPicker(script.picker());
        const QString name = QStringLiteral("picked%1.pdf").arg(++run);
        script.answers = {pdf(name, 3)};

        QAbstractButton* open = button(c.button);
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        // Exactly one request, even when answered later, because the parent is recorded before any
        // answer is sent.
        ASSERT_EQ(script.parents.size(), size_t(1));
        EXPECT_EQ(script.parents[0], window.get()) << "the picker belongs to the main window";

        ASSERT_TRUE(WaitForLoadedDocument(*window));
        EXPECT_EQ(window->elements().Tabs->count(), 1);
        EXPECT_EQ(ShownTab(*window)->title, name);
        EXPECT_EQ(ShownTab(*window)->pages.size(), size_t(3));
    }
}

TEST_F(WindowPickerTest, PickingWhileADocumentIsShownAppendsATab)
{
    // The first click takes a.pdf, the second b.pdf.
    script.answers = {pdf("a.pdf", 2), pdf("b.pdf", 4)};
    button("OpenButton")->click();
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    TabItem* first = SelectedItem(*window);

    // The empty panel and its button are gone; the toolbar's button stays.
    EXPECT_FALSE(button("OpenButton")->isVisible());
    ASSERT_TRUE(button("SecondOpenButton")->isVisible());
    QTest::mouseClick(button("SecondOpenButton"), Qt::LeftButton);
    // The first tab is already loaded, so waiting for the selection to move first keeps
    // WaitForLoadedDocument from passing on the old tab.
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != first; }));
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    EXPECT_EQ(window->elements().Tabs->count(), 2);
    EXPECT_EQ(window->elements().Tabs->itemAt(1), SelectedItem(*window));
    EXPECT_EQ(ShownTab(*window)->title, "b.pdf");
    EXPECT_EQ(window->tabInfo(first)->title, "a.pdf");
    EXPECT_EQ(window->DisplayPageCount(), 4);
}

TEST_F(WindowPickerTest, ThePickedFileIsNotTestedForItsType)
{
    // Renaming keeps the PDF contents but drops the .pdf suffix.
    const QString original = WriteColourPdf(dir(), "scan.pdf", 2);
    const QString renamed = dir().filePath("scan.document");
    ASSERT_TRUE(QFile::rename(original, renamed));
    script.answers = {QFile::encodeName(renamed)};
    button("OpenButton")->click();
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    EXPECT_EQ(ShownTab(*window)->title, "scan.document");
    EXPECT_TRUE(HoldsOpen(::getpid(), QFile::encodeName(renamed))) << "an open document keeps its file open";
}

TEST_F(WindowPickerTest, APickedFileWhoseNameIsNotUtf8OpensByItsBytes)
{
    // The folder's byte name is used, so the picked path is built from raw bytes.
    const QByteArray base = QFile::encodeName(folder.path());
    const QByteArray picked = base + "/caf\xe9.pdf";
    WriteColourPdfFile(picked, 2);
    WriteColourPdfFile(base + "/caf\xe8.pdf", 3); // reads alike once decoded
    script.answers = {picked};
    button("OpenButton")->click();
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    EXPECT_EQ(ShownTab(*window)->title, QStringLiteral("caf\uFFFD.pdf"));
    EXPECT_EQ(SelectedItem(*window)->header(), QStringLiteral("caf\uFFFD.pdf"));
    // Both files get the same title, so only the page count, 2 rather than 3, shows that the
    // picked bytes were opened and not the look-alike.
    EXPECT_EQ(window->DisplayPageCount(), 2);
    EXPECT_TRUE(HoldsOpen(::getpid(), picked));
}

TEST_F(WindowPickerTest, ACancelOrAnUnusablePickOpensNothing)
{
    WriteBytes(dir().filePath("garbage.pdf").toStdString(), "this is no PDF at all\n");
    const QString fifoPath = dir().filePath("pipe.pdf");
    FifoGuard fifo(fifoPath);
    ASSERT_TRUE(fifo.created());
    dir().mkdir("folder.pdf");
    // Five answers in order: a cancel, a missing file, a file that is not a PDF, a FIFO and a
    // directory, each under a .pdf name; the buttons alternate between the two.
    script.answers = {QByteArray(), file("missing.pdf"), file("garbage.pdf"), file("pipe.pdf"), file("folder.pdf")};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        button(i % 2 ? "SecondOpenButton" : "OpenButton")->click();
        expectNothingOpened();
    }
    EXPECT_EQ(script.parents.size(), size_t(5));
    EXPECT_FALSE(fifo.wasUnblocked()) << "the UI thread waited on the FIFO";

    // Nothing is stuck: the next pick opens.
    script.answers = {pdf("fine.pdf", 1)};
    button("OpenButton")->click();
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    EXPECT_EQ(ShownTab(*window)->title, "fine.pdf");
    // An id of 1 for the first successful open shows that the five failures took none.
    EXPECT_EQ(ShownTab(*window)->documentId, 1u) << "failed opens take no document id";
}

TEST_F(WindowPickerTest, APickDuringALoadOpensNothing)
{
    WorkerGate gate;
    // The geometry read waits at the gate on the worker, so the window stays loading until
    // `gate.open()`.
    window->setGeometryGate([&gate] { gate.arriveAndWait(); });
    script.answers = {pdf("slow.pdf", 2), pdf("second.pdf", 2)};
    button("OpenButton")->click();
    ASSERT_TRUE(gate.waitForArrival());
    ASSERT_TRUE(window->isLoading());
    TabItem* loading = SelectedItem(*window);

    QTest::mouseClick(button("SecondOpenButton"), Qt::LeftButton);
    // The picker is asked again; the answer it gives, second.pdf, must be dropped.
    EXPECT_EQ(script.parents.size(), size_t(2)) << "the picker still opens during a load";
    Settle();
    EXPECT_EQ(window->elements().Tabs->count(), 1);
    EXPECT_EQ(SelectedItem(*window), loading);

    gate.open();
    ASSERT_TRUE(WaitForLoadedDocument(*window));
    Settle();
    // A single arrival shows the second pick never started a load of its own.
    EXPECT_EQ(gate.arrived(), 1);
    EXPECT_EQ(window->elements().Tabs->count(), 1);
    EXPECT_EQ(ShownTab(*window)->title, "slow.pdf");
}

TEST_F(WindowPickerTest, AnAnswerAfterTheWindowIsGoneDoesNothing)
{
    // The callback is held so that it can be answered after the window is destroyed.
    script.hold = true;
    button("OpenButton")->click();
    ASSERT_TRUE(script.pending);
    window.reset();
    const QByteArray late = pdf("late.pdf", 1);
    script.pending(late); // a use of the destroyed window would crash here (or alert the sanitizer)
    Settle();
    // The late path must not be held open by this process, which shows the answer started no load.
    EXPECT_FALSE(HoldsOpen(::getpid(), late)) << "the late answer opened the document";
}

} // namespace
