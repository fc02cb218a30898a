// Renders on worker threads with clones made on the UI thread, while the UI thread keeps using the
// base context to open, count and drop other documents. Meant to run under the sanitizers too.
#include "PdfFixtures.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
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
