// An error thrown on one of the window's workers reaches its handler on the UI thread, which may touch
// widgets and timers there; the window goes on working afterwards.
#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <new>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// Records the threads a widget's enabled state changes on.
class EnabledChangeThreads : public QObject {
public:
    std::atomic<QThread*> last{nullptr};
    std::atomic<int> offUiThread{0};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            last = QThread::currentThread();
            offUiThread += QThread::currentThread() != thread();
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(WindowWorkerErrors, AGeometryLoadThatThrowsOnItsWorkerEndsTheLoadOnTheUiThread)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("doc.pdf"));
    WritePagesPdf(QFile::encodeName(path).toStdString(), {Qt::red, Qt::green});
    auto window = StartWindow();
    ASSERT_TRUE(WaitFor([&] { return SelectedItem(*window) != nullptr; }));

    // The end of a load enables the zoom buttons again.
    EnabledChangeThreads threads;
    window->elements().ZoomInButton->installEventFilter(&threads);
    window->setGeometryGate([] { throw std::bad_alloc(); }); // as a page-tree walk out of memory would
    window->OpenFileAsync(QFile::encodeName(path));
    ASSERT_TRUE(WaitFor([&] { return !window->isLoading(); }));
    EXPECT_EQ(threads.last.load(), QThread::currentThread()) << "the load ended on the UI thread";
    EXPECT_EQ(threads.offUiThread.load(), 0);
    EXPECT_TRUE(window->elements().ZoomInButton->isEnabled());
    window->elements().ZoomInButton->removeEventFilter(&threads);

    // The window goes on: the next open of the same file shows its pages.
    window->setGeometryGate({});
    window->OpenFileAsync(QFile::encodeName(path));
    EXPECT_TRUE(WaitFor([&] { return !window->isLoading() && ShownTabHasPages(*window, 2) && VisiblePagesShown(*window); }));
}

} // namespace
