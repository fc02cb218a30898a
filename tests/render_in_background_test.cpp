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
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

using namespace Lirvo;
using LirvoTest::TabFixture;
using LirvoTest::WorkerGate;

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

// A font that a page names without embedding it: MuPDF asks the context's system font loader for it
// when the page's text first uses it.
constexpr const char* HeldFontName = "LirvoHeldFont";

// One page of `fills` fills of the whole box with a line of text in the held font after the first
// tenth of them, so MuPDF meets the font a tenth of the way into the page.
std::string PageHeldOneTenthIn(const fz_rect& box, int fills)
{
    const std::string content = LirvoTest::RepeatedFills(box, fills / 10) + "BT /Held 12 Tf 10 10 Td (held) Tj ET\n"
        + LirvoTest::RepeatedFills(box, fills - fills / 10);
    char mediaBox[128];
    std::snprintf(mediaBox, sizeof mediaBox, "[%g %g %g %g]", box.x0, box.y0, box.x1, box.y1);
    return LirvoTest::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + mediaBox
                                  + " /Resources << /Font << /Held 4 0 R >> >> /Contents 5 0 R >>",
                              std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + HeldFontName + " >>",
                              "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content
                                  + "\nendstream"});
}

// Holds the first render that meets the held font, inside MuPDF's system font loader, until the stop
// has reached that render's cookie, and notes how far the render had got. When the stop never reaches
// it, the render goes on once the test says it asked for the stop (a stop's callbacks have all run by
// then), or after a minute when the asking waits for the render itself (a scope's close). The loader
// takes no user pointer, so it finds the hold through armedHold.
struct MidPageHold {
    std::atomic<fz_cookie*> cookie{nullptr}; // of the render inside the render function now
    std::atomic<int> progressThere{0};
    std::atomic<bool> reached{false};
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> stopArrived{false};
};

std::atomic<MidPageHold*> armedHold{nullptr};

class HoldArmed {
public:
    explicit HoldArmed(MidPageHold& hold) { armedHold = &hold; }
    ~HoldArmed() { armedHold = nullptr; }
    HoldArmed(const HoldArmed&) = delete;
    HoldArmed& operator=(const HoldArmed&) = delete;
};

fz_font* LoadSystemFont(fz_context*, const char* name, int, int, int)
{
    MidPageHold* const hold = armedHold;
    if (!hold || std::strcmp(name, HeldFontName) != 0 || hold->reached)
        return nullptr; // MuPDF draws the text in a font of its own
    fz_cookie* const cookie = hold->cookie;
    hold->progressThere = cookie->progress;
    hold->reached = true;
    const auto stopped = [cookie] { return std::atomic_ref(cookie->abort).load(std::memory_order_relaxed) != 0; };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stopped() && !hold->stopAsked && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    hold->stopArrived = stopped();
    return nullptr;
}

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
// document's lock. The drawing render is held a tenth of the way into its page until the stop has
// reached its cookie; it must then end within a tenth of what was left of the page, measured by
// MuPDF's progress (content-stream tokens read) against a full render of the same page. The queued
// renders must not read a single token, and none may give an image.
TEST(RenderInBackground, UnwantedRendersStopEarlyAndGiveNoBitmap)
{
    LirvoTest::EnsureApplication();
    QTemporaryDir dir;
    const std::string path = dir.filePath("slow.pdf").toStdString();
    const fz_rect box{0, 0, 600, 800};
    LirvoTest::WriteBytes(path, PageHeldOneTenthIn(box, 1500));
    MuPdfBaseContext mu;
    fz_install_load_system_font_funcs(mu.context(), LoadSystemFont, nullptr, nullptr);
    constexpr ScaleLevel Level = LevelOne;

    fz_cookie whole{};
    {
        PdfTabInfo tab(mu.context(), path);
        ASSERT_FALSE(
            RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, box, Level, 0, &whole).isNull());
    }
    ASSERT_GT(whole.progress, 0) << "MuPDF reports how far a render got";

    enum class Stop { ScopeCloses, UnwantedStops };
    for (const Stop stop : {Stop::ScopeCloses, Stop::UnwantedStops}) {
        SCOPED_TRACE(stop == Stop::ScopeCloses ? "the scope closes" : "the caller's token stops");
        // The workers use these until the scope has closed.
        MidPageHold hold;
        const HoldArmed armed(hold);
        struct Outcome { // of one call of the render function
            bool held;    // it was the render held mid-page
            int progress; // content-stream tokens read
            bool gaveImage;
        };
        std::mutex outcomesLock;
        std::vector<Outcome> outcomes;

        auto tab = std::make_shared<PdfTabInfo>(mu.context(), path);
        UiDispatcher dispatcher;
        QThreadPool pool;
        CoroutineScope scope{dispatcher, pool};
        std::stop_source wanted;
        const PageRenderFunction render = [&](MuPdfClone clone, fz_document* document, int32_t index,
                                              const fz_rect& bounds, ScaleLevel level, int32_t rotation,
                                              fz_cookie* cookie) {
            // The document's lock lets one render at a time in here.
            hold.cookie = cookie;
            const bool heldBefore = hold.reached;
            QImage image =
                RenderPageToSoftwareBitmap(std::move(clone), document, index, bounds, level, rotation, cookie);
            const std::lock_guard lock(outcomesLock);
            outcomes.push_back({!heldBefore && hold.reached, cookie->progress, !image.isNull()});
            return image;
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return hold.reached.load(); }, 60000))
            << "no render reached the middle of the page";

        if (stop == Stop::ScopeCloses) {
            scope.close(); // waits for the workers
        } else {
            wanted.request_stop();
            hold.stopAsked = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended == Renders; }, 60000));
        }

        EXPECT_TRUE(hold.stopArrived) << "the stop never reached the cookie of the render that was drawing";
        const std::lock_guard lock(outcomesLock);
        const int held = hold.progressThere, left = whole.progress - held;
        ASSERT_GT(left, whole.progress / 2) << "the render was held early in its page";
        bool heldRenderEnded = false;
        for (const Outcome& outcome : outcomes) {
            EXPECT_FALSE(outcome.gaveImage) << "the render function gave an image";
            if (outcome.held) {
                heldRenderEnded = true;
                EXPECT_LT(outcome.progress - held, left / 10)
                    << "after the stop the render went on through " << outcome.progress - held << " of the " << left
                    << " tokens left on its page";
            } else {
                EXPECT_EQ(outcome.progress, 0) << "a render queued behind the drawing one drew";
            }
        }
        EXPECT_TRUE(heldRenderEnded);
        for (const QImage& image : images)
            EXPECT_TRUE(image.isNull()) << "nothing drawn so far is handed out";
        scope.close();
    }
}

} // namespace
