// One page render on a worker of a coroutine scope (RenderPageInBackground), as the render pump and
// printing start it: the render keeps its tab, comes back to the UI thread with its result or error,
// and stops early once nobody wants it.
#include "RenderFixtures.h"
#include "WorkerGate.h"
#include "platform/CoroutineScope.h"
#include "platform/UiDispatcher.h"
#include "render/PageRenderer.h"
#include "viewer/PageRenderInBackground.h"

#include "support/QtTestApplication.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

using namespace Lirvo;
using LirvoTest::TabFixture;
using LirvoTest::WorkerGate;
using Clock = std::chrono::steady_clock;

// MuPDF is built without the sanitizers, so its reads of a freed document show only when freed memory
// is overwritten: by AddressSanitizer's fill in that build, by glibc's perturbation otherwise.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "max_free_fill_size=1048576:free_fill_byte=165";
}
#else
[[maybe_unused]] static const int freedMemoryPerturbed = mallopt(M_PERTURB, 165);
#endif

namespace {

constexpr ScaleLevel LevelOne = 17185; // scale 1

// The tab's last owner lets go while one render uses the document (held inside MuPDF's work) and a
// second waits for it: both must still find the document and its lock (the sanitizer build checks).
TEST(RenderInBackground, KeepsItsTabWhileItWaitsForAndUsesTheDocument)
{
    LirvoTest::EnsureApplication();
    auto fx = std::make_unique<TabFixture>(2, fz_rect{0, 0, 200, 100});
    UiDispatcher dispatcher;
    QThreadPool pool;
    CoroutineScope scope{dispatcher, pool};
    WorkerGate gate;
    const PageRenderFunction heldRender = [&gate](MuPdfClone clone, fz_document* document, int32_t index,
                                                  const fz_rect& bounds, ScaleLevel level, int32_t rotation,
                                                  fz_cookie* cookie) {
        gate.arriveAndWait();
        return RenderPageToSoftwareBitmap(std::move(clone), document, index, bounds, level, rotation, cookie);
    };
    const fz_rect bounds = fx->tab->pages[0].bounds;
    QImage using_, waiting;
    scope.Spawn(RenderPageInBackground(scope, fx->mu.context(), fx->tab, 0, bounds, LevelOne, 0, heldRender, using_));
    ASSERT_TRUE(gate.waitForArrival());
    scope.Spawn(RenderPageInBackground(scope, fx->mu.context(), fx->tab, 1, bounds, LevelOne, 0,
                                       &RenderPageToSoftwareBitmap, waiting));

    const std::weak_ptr<PdfTabInfo> tab = fx->tab;
    fx->tab.reset(); // the last owner outside the renders
    EXPECT_FALSE(tab.expired()) << "the renders hold the tab";
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !using_.isNull() && !waiting.isNull(); }, 60000));
    EXPECT_EQ(using_.pixel(5, 5), 0xffff0000u);
    EXPECT_EQ(waiting.pixel(5, 5), 0xffff0000u);
    EXPECT_TRUE(tab.expired()) << "let go once both renders ended";
}

// Renders that nobody wants any more stop early: a render drawing and three queued behind it on the
// document's lock, which would take four times as long as one render let run, measured here as the
// reference; stopping them all takes less than half of one.
TEST(RenderInBackground, UnwantedRendersStopEarlyAndGiveNoBitmap)
{
    LirvoTest::EnsureApplication();
    QTemporaryDir dir;
    const std::string path = dir.filePath("slow.pdf").toStdString();
    const fz_rect box{0, 0, 600, 800};
    LirvoTest::WritePdf(path, {{box, 0, LirvoTest::RepeatedFills(box, 1500)}});
    MuPdfBaseContext mu;
    constexpr ScaleLevel Level = LevelOne;

    const Clock::time_point referenceStart = Clock::now();
    {
        PdfTabInfo tab(mu.context(), path);
        ASSERT_FALSE(RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, box, Level, 0).isNull());
    }
    const Clock::duration oneRender = Clock::now() - referenceStart;

    enum class Stop { ScopeCloses, UnwantedStops };
    for (const Stop stop : {Stop::ScopeCloses, Stop::UnwantedStops}) {
        SCOPED_TRACE(stop == Stop::ScopeCloses ? "the scope closes" : "the caller's token stops");
        auto tab = std::make_shared<PdfTabInfo>(mu.context(), path);
        UiDispatcher dispatcher;
        QThreadPool pool;
        CoroutineScope scope{dispatcher, pool};
        std::stop_source wanted;
        std::atomic<bool> drawing{false};
        const PageRenderFunction render = [&drawing](MuPdfClone clone, fz_document* document, int32_t index,
                                                     const fz_rect& bounds, ScaleLevel level, int32_t rotation,
                                                     fz_cookie* cookie) {
            drawing = true;
            return RenderPageToSoftwareBitmap(std::move(clone), document, index, bounds, level, rotation, cookie);
        };
        constexpr int Renders = 4;
        QImage images[Renders];
        int ended = 0;
        const auto renderAndCount = [&](QImage& image) -> Task {
            co_await RenderPageInBackground(scope, mu.context(), tab, 0, box, Level, 0, render, image,
                                            wanted.get_token());
            ++ended;
        };
        for (QImage& image : images)
            scope.Spawn(renderAndCount(image));
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawing.load(); }, 60000));

        const Clock::time_point stopped = Clock::now();
        if (stop == Stop::ScopeCloses) {
            scope.close();
        } else {
            wanted.request_stop();
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended == Renders; }, 60000));
        }
        const Clock::duration stopping = Clock::now() - stopped;
        EXPECT_LT(stopping, oneRender / 2) << "stopping took " << stopping / std::chrono::milliseconds(1)
                                           << " ms; one render takes " << oneRender / std::chrono::milliseconds(1)
                                           << " ms";
        for (const QImage& image : images)
            EXPECT_TRUE(image.isNull()) << "nothing drawn so far is handed out";
        scope.close();
    }
}

} // namespace
