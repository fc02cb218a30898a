// Destroying the real window while work is out: page renders on the pool, a page-geometry load held
// on its worker. The destructor must wait for the workers, let their suspended work end on this
// thread, and drop every document before the MuPDF context (the sanitizer build checks the rest).
#include "render/PageRenderer.h"
#include "support/WindowProbe.h"
#include "support/WorkerGate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// Pages that take a while to render: many small filled squares each.
void WriteHeavyPdf(const std::string& path, int pages)
{
    const fz_rect box{0, 0, 600, 800};
    std::string content;
    for (int y = 0; y < 800; y += 6)
        for (int x = 0; x < 600; x += 6)
            content += std::to_string(x % 255 / 255.0) + " " + std::to_string(y % 255 / 255.0) + " 0.5 rg " + std::to_string(x)
                + " " + std::to_string(y) + " 5 5 re f\n";
    std::vector<FixturePage> list(size_t(pages), FixturePage{box, 0, content});
    WritePdf(path, list);
}

class WindowTeardownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        heavy = folder.filePath(QStringLiteral("heavy.pdf"));
        WriteHeavyPdf(QFile::encodeName(heavy).toStdString(), 8);
        light = folder.filePath(QStringLiteral("light.pdf"));
        WritePagesPdf(QFile::encodeName(light).toStdString(), {Qt::red, Qt::green, Qt::blue});
    }

    // Deletes the window while `gate` holds a worker: the gate opens from another thread once the
    // destructor is (very likely) waiting for the pool; either order must work.
    static void DestroyWhileHeld(std::unique_ptr<MainWindow>& window, WorkerGate& gate)
    {
        std::thread opener([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            gate.open();
        });
        window.reset();
        opener.join();
    }

    static void Drain()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir folder;
    QString heavy;
    QString light;
};

// The window renders one page at a time and plans the rest; the page in flight here takes about a
// second to draw. Closing stops it in MuPDF instead of waiting for it: measured against the same
// render let run, after the window is gone.
TEST_F(WindowTeardownTest, ClosingStopsTheRenderInFlightInsteadOfWaitingForIt)
{
    using Clock = std::chrono::steady_clock;
    const fz_rect box{0, 0, 600, 800};
    const QString slow = folder.filePath(QStringLiteral("slow.pdf"));
    WritePdf(QFile::encodeName(slow).toStdString(),
             std::vector<FixturePage>(3, FixturePage{box, 0, RepeatedFills(box, 500)}));
    auto window = StartWindow(slow);
    ASSERT_TRUE(WaitFor([&] {
        const std::shared_ptr<PdfTabInfo> tab = ShownTab(*window);
        return tab && !tab->pages.empty() && tab->pages[0].renderInFlight;
    }));
    const ScaleLevel level = ShownTab(*window)->pages[0].inFlightScaleLevel;

    const Clock::time_point closing = Clock::now();
    window.reset();
    const Clock::duration closeTime = Clock::now() - closing;
    Drain();

    MuPdfBaseContext mu;
    PdfTabInfo alone(mu.context(), QFile::encodeName(slow).toStdString());
    const Clock::time_point rendering = Clock::now();
    ASSERT_FALSE(RenderPageToSoftwareBitmap(CloneContext(mu.context()), alone.document, 0, box, level, 0).isNull());
    const Clock::duration oneRender = Clock::now() - rendering;
    EXPECT_LT(closeTime, oneRender / 2) << "closing took " << closeTime / std::chrono::milliseconds(1)
                                        << " ms; the render in flight takes " << oneRender / std::chrono::milliseconds(1)
                                        << " ms";
}

TEST_F(WindowTeardownTest, RendersInFlightAndAHeldGeometryLoad)
{
    auto window = StartWindow(heavy);
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 8); }));
    const std::weak_ptr<PdfTabInfo> first = ShownTab(*window);

    WorkerGate gate;
    window->setGeometryGate([&gate] { gate.arriveAndWait(); });
    window->OpenFileAsync(QFile::encodeName(light));
    ASSERT_TRUE(gate.waitForArrival());
    const std::weak_ptr<PdfTabInfo> second = ShownTab(*window);
    ASSERT_FALSE(second.expired());
    // No event has run since the first load ended: its render pass is still out.
    EXPECT_TRUE(window->pageView().renderPump().isRunning());
    EXPECT_TRUE(window->isLoading());

    DestroyWhileHeld(window, gate);
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    Drain();
}

TEST_F(WindowTeardownTest, AStartDocumentWhoseGeometryIsHeld)
{
    EnsureApplication();
    auto window = std::make_unique<MainWindow>(QByteArrayList{"lirvo", QFile::encodeName(heavy)});
    WorkerGate gate;
    window->setGeometryGate([&gate] { gate.arriveAndWait(); });
    window->InitializeComponent();
    window->Activate();
    ASSERT_TRUE(gate.waitForArrival());
    const std::weak_ptr<PdfTabInfo> tab = ShownTab(*window);
    ASSERT_FALSE(tab.expired());
    EXPECT_EQ(ShownTab(*window)->pages.size(), 0u);

    DestroyWhileHeld(window, gate);
    EXPECT_TRUE(tab.expired());
    Drain();
}

TEST_F(WindowTeardownTest, RendersInFlightAfterTheWindowClosed)
{
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed, then destroyed" : "destroyed");
        auto window = StartWindow(heavy);
        ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 8); }));
        ASSERT_TRUE(window->pageView().renderPump().isRunning());
        const std::weak_ptr<PdfTabInfo> tab = ShownTab(*window);
        if (closeFirst)
            window->close();
        window.reset();
        EXPECT_TRUE(tab.expired());
        Drain();
    }
}

TEST_F(WindowTeardownTest, TabClosedWhileItsRenderRunsThenWindowDestroyed)
{
    auto window = StartWindow(heavy);
    ASSERT_TRUE(WaitFor([&] { return ShownTabHasPages(*window, 8); }));
    ASSERT_TRUE(window->pageView().renderPump().isRunning());
    const std::weak_ptr<PdfTabInfo> tab = ShownTab(*window);
    ClickCloseButton(*window->elements().Tabs, SelectedItem(*window));
    EXPECT_EQ(window->elements().Tabs->count(), 0);
    // The pass still holds the closed tab until its render returns.
    EXPECT_FALSE(tab.expired());
    window.reset();
    EXPECT_TRUE(tab.expired());
    Drain();
}

} // namespace
