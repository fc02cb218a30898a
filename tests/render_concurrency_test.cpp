// Renders on worker threads with clones made on the UI thread, while the UI thread keeps using the
// base context to open, count and drop other documents. Meant to run under the sanitizers too.
#include "PdfFixtures.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>

using namespace Lirvo;

namespace {

// A page with text in a standard font (so the glyph cache and font locks are used) over quadrants.
std::string TextPagePdf(int pages)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const std::string content = LirvoTest::Quadrants({0, 0, 200, 100})
        + "BT /F1 18 Tf 1 1 1 rg 10 60 Td (Hello, quadrants) Tj ET\n";
    for (int i = 0; i < pages; ++i) {
        const int page = int(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents "
                          + std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 << /Type /Font "
                          "/Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return LirvoTest::RawPdf(objects);
}

// A page whose contents are one transparency group over the whole page: drawing it holds a page-sized
// buffer in MuPDF's memory, which makes the page's need for memory plain and large.
std::string GroupPagePdf(float width, float height)
{
    const std::string box = "[0 0 " + std::to_string(width) + " " + std::to_string(height) + "]";
    const std::string group = "0.2 0.4 0.6 rg 0 0 " + std::to_string(width) + " " + std::to_string(height) + " re f";
    const std::string draw = "/G Do";
    return LirvoTest::RawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources << /XObject << /G 5 0 R >> >> >>",
        "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox " + box + " /Group << /S /Transparency /I true /K true >> /Length "
            + std::to_string(group.size()) + " >>\nstream\n" + group + "\nendstream",
    });
}

} // namespace

TEST(RenderConcurrency, WorkerRendersWhileTheUiThreadOpensAndDropsDocuments)
{
    QTemporaryDir dir;
    const std::string renderedPath = dir.filePath("rendered.pdf").toStdString();
    const std::string otherPath = dir.filePath("other.pdf").toStdString();
    LirvoTest::WriteBytes(renderedPath, TextPagePdf(4));
    LirvoTest::WriteBytes(otherPath, TextPagePdf(2));

    MuPdfBaseContext mu;
    ASSERT_TRUE(mu);
    auto tabA = std::make_unique<PdfTabInfo>(mu.context(), renderedPath);
    auto tabB = std::make_unique<PdfTabInfo>(mu.context(), renderedPath);
    const fz_rect bounds{0, 0, 200, 100};

    // Reference pixels, rendered alone.
    const QImage reference = RenderPageToSoftwareBitmap(CloneContext(mu.context()), tabA->document, 0, bounds, 17193, 0);
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(reference.pixel(5, 5), 0xffff0000u);

    constexpr int Rounds = 12;
    int opened = 0;
    for (int round = 0; round < Rounds; ++round) {
        // One render per document at a time, each on its own worker; clones made here, before leaving.
        QImage results[2];
        std::atomic<int> running{2};
        MuPdfClone cloneA = CloneContext(mu.context());
        MuPdfClone cloneB = CloneContext(mu.context());
        ASSERT_TRUE(cloneA && cloneB);
        const int page = round % 4;
        std::thread workerA([&, page, clone = std::move(cloneA)]() mutable {
            results[0] = RenderPageToSoftwareBitmap(std::move(clone), tabA->document, page, bounds, 17193, 0);
            --running;
        });
        std::thread workerB([&, page, clone = std::move(cloneB)]() mutable {
            results[1] = RenderPageToSoftwareBitmap(std::move(clone), tabB->document, 3 - page, bounds, 17193, 0);
            --running;
        });
        // Meanwhile the UI thread works with the base context.
        do {
            PdfTabInfo other(mu.context(), otherPath);
            EXPECT_EQ(CountPages(mu.context(), other.document), 2);
            ++opened;
        } while (running.load() > 0);
        workerA.join();
        workerB.join();
        EXPECT_EQ(results[0], reference) << "round " << round;
        EXPECT_EQ(results[1], reference) << "round " << round;
    }
    EXPECT_GE(opened, Rounds);
    // Teardown order: the documents before the context.
    tabA.reset();
    tabB.reset();
}

TEST(RenderConcurrency, PageGeometryOnAWorkerWhileRendersRun)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("many.pdf").toStdString();
    LirvoTest::WriteBytes(path, TextPagePdf(40));
    MuPdfBaseContext mu;
    PdfTabInfo shown(mu.context(), path);
    for (int round = 0; round < 6; ++round) {
        PdfTabInfo loading(mu.context(), path);
        std::optional<std::vector<fz_rect>> bounds;
        QImage image;
        std::thread geometry([&, clone = CloneContext(mu.context())]() mutable {
            const auto count = CountPages(clone.get(), loading.document);
            if (count)
                bounds = LoadPageBounds(clone.get(), loading.document, *count);
        });
        std::thread render([&, clone = CloneContext(mu.context())]() mutable {
            image = RenderPageToSoftwareBitmap(std::move(clone), shown.document, round, {0, 0, 200, 100}, 17185, 90);
        });
        geometry.join();
        render.join();
        ASSERT_TRUE(bounds);
        EXPECT_EQ(bounds->size(), 40u);
        ASSERT_EQ(image.size(), QSize(100, 200));
        EXPECT_EQ(image.pixel(95, 5), 0xffff0000u); // red quadrant turned to the top right
    }
}

// Two documents render at once under one memory cap that holds one render's memory but not two: a
// render refused memory beside the other draws again alone, so no page fails that renders alone.
// A page that needs more than the cap fails all the same, once per render, and the other document's
// renders beside it still succeed.
TEST(RenderConcurrency, RendersSharingTheMemoryCapFailOnlyWhatFailsAlone)
{
    QTemporaryDir dir;
    const fz_rect box{0, 0, 600, 800};
    const std::string paths[] = {dir.filePath("a.pdf").toStdString(), dir.filePath("b.pdf").toStdString(),
                                 dir.filePath("large.pdf").toStdString()};
    LirvoTest::WriteBytes(paths[0], GroupPagePdf(600, 800));
    LirvoTest::WriteBytes(paths[1], GroupPagePdf(600, 800));
    LirvoTest::WriteBytes(paths[2], GroupPagePdf(1200, 1600));
    const ScaleLevel level = FindFittingScaleLevel(box, 0, 2.0);
    ASSERT_GT(level, 0);

    // The least cap under which page A renders alone with all three documents open (to 64 KiB).
    const auto rendersAlone = [&](size_t cap) {
        MuPdfBaseContext mu(cap);
        PdfTabInfo a(mu.context(), paths[0]), b(mu.context(), paths[1]), large(mu.context(), paths[2]);
        return !RenderPageToSoftwareBitmap(CloneContext(mu.context()), a.document, 0, box, level, 0).isNull();
    };
    size_t fails = size_t(1) << 20, renders = size_t(256) << 20;
    ASSERT_FALSE(rendersAlone(fails));
    ASSERT_TRUE(rendersAlone(renders));
    while (renders - fails > (size_t(64) << 10)) {
        const size_t middle = fails + (renders - fails) / 2;
        (rendersAlone(middle) ? renders : fails) = middle;
    }

    MuPdfBaseContext mu(renders + renders / 4);
    PdfTabInfo a(mu.context(), paths[0]), b(mu.context(), paths[1]), large(mu.context(), paths[2]);
    ASSERT_TRUE(RenderPageToSoftwareBitmap(CloneContext(mu.context()), large.document, 0, {0, 0, 1200, 1600}, level, 0)
                    .isNull())
        << "the large page fails alone";

    struct Case {
        const char* what;
        PdfTabInfo& second;
        fz_rect secondBox;
        bool secondRenders;
    } cases[] = {
        {"two pages that render alone", b, box, true},
        {"beside a page that fails alone", large, {0, 0, 1200, 1600}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        constexpr int Rounds = 8;
        std::vector<MuPdfClone> clonesA, clonesSecond; // made here, on the thread that owns the base context
        for (int i = 0; i < Rounds; ++i) {
            clonesA.push_back(CloneContext(mu.context()));
            clonesSecond.push_back(CloneContext(mu.context()));
        }
        std::atomic<int> drawnA{0}, drawnSecond{0};
        std::barrier together(2);
        std::thread second([&] {
            for (MuPdfClone& clone : clonesSecond) {
                together.arrive_and_wait();
                drawnSecond += !RenderPageToSoftwareBitmap(std::move(clone), c.second.document, 0, c.secondBox, level, 0)
                                    .isNull();
            }
        });
        for (MuPdfClone& clone : clonesA) {
            together.arrive_and_wait();
            drawnA += !RenderPageToSoftwareBitmap(std::move(clone), a.document, 0, box, level, 0).isNull();
        }
        second.join();
        EXPECT_EQ(drawnA.load(), Rounds);
        EXPECT_EQ(drawnSecond.load(), c.secondRenders ? Rounds : 0);
    }
}
