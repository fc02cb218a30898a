#pragma once

// Helpers for the tests of the roads by which documents reach the real main window (drop, picker,
// activation, command line) and of the loads they start: start the window as the application object
// does, wait through the event loop, write small documents, and a FIFO that tells whether the window
// ever blocked on it.

#include "platform/TabItem.h"
#include "platform/TabStrip.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"

#include "PdfFixtures.h"
#include "QtTestApplication.h"
#include "WindowProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace LirvoTest::Sources {

// Runs what is queued now: posted events, resumptions and deferred deletions.
inline void Settle()
{
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// No load runs and the selected tab holds a document with its page records.
inline bool WaitForLoadedDocument(const Lirvo::MainWindow& window)
{
    return WaitFor([&] {
        const auto tab = ShownTab(window);
        return !window.isLoading() && tab && !tab->pages.empty();
    });
}

// A PDF of `pageCount` pages of 200 x 100 points, each with its own solid colour, at the path's bytes.
inline void WriteColourPdfFile(const QByteArray& path, int pageCount)
{
    std::vector<FixturePage> pages;
    for (int i = 0; i < pageCount; ++i) {
        FixturePage page;
        page.content = SolidFill(page.mediaBox, float(i % 2), float((i / 2) % 2), float((i / 4) % 2));
        pages.push_back(page);
    }
    WritePdf(path.toStdString(), pages);
}

// The same PDF named by text; returns its path.
inline QString WriteColourPdf(const QDir& folder, const QString& name, int pageCount)
{
    const QString path = folder.filePath(name);
    WriteColourPdfFile(QFile::encodeName(path), pageCount);
    return path;
}

// A FIFO named as the test likes. Opening it for reading blocks until a writer comes: a watcher plays
// the writer whenever a reader waits, so a reader that blocks is let go (with end of file) instead of
// hanging the test, and wasUnblocked() tells that it happened. Removed at the end.
class FifoGuard {
public:
    explicit FifoGuard(const QString& path) : path_(QFile::encodeName(path))
    {
        created_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (created_)
            watcher_ = std::thread([this] { watch(); });
    }
    ~FifoGuard()
    {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
        if (created_)
            ::unlink(path_.constData());
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool created() const { return created_; }
    bool wasUnblocked() const { return unblocked_; }

private:
    void watch()
    {
        while (!stop_) {
            // Succeeds only while a reader has the FIFO open or waits in open.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                unblocked_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    QByteArray path_;
    bool created_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> unblocked_{false};
    std::thread watcher_;
};

} // namespace LirvoTest::Sources
