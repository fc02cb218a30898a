// Third-party files through the bridge: they open, bound and render, or fail quietly.
#include "Corpus.h"
#include "MemoryLimitedChild.h"
#include "ReferenceDrawing.h"
#include "ViewerMemoryBound.h"
#include "platform/SystemError.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <set>

using namespace Lirvo;

namespace {

std::string Corpus(const char* name)
{
    return LirvoTest::CorpusFile(name);
}

class RenderCorpus : public ::testing::Test {
protected:
    void SetUp() override { LIRVO_SKIP_WITHOUT_CORPUS(); }
};

} // namespace

TEST_F(RenderCorpus, OrdinaryTextDocument)
{
    MuPdfBaseContext mu;
    PdfTabInfo tab(mu.context(), Corpus("sys__zlib1g-dev_crc-doc.1.0.pdf"));
    MuPdfClone clone = CloneContext(mu.context());
    const auto count = CountPages(clone.get(), tab.document);
    ASSERT_EQ(count, 29);
    const auto bounds = LoadPageBounds(clone.get(), tab.document, *count);
    ASSERT_TRUE(bounds);
    ASSERT_EQ(bounds->size(), 29u);
    clone.reset();

    const fz_rect first = (*bounds)[0];
    const ScaleLevel level = FindFittingScaleLevel(first, 0, 1.5);
    ASSERT_EQ(level, 17193);
    const QImage image = RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, first, level, 0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), int(std::ceil(first.x1 * 1.5f - 0.001f)));
    // Text on white: the corner is white, and some pixels are dark.
    EXPECT_EQ(image.pixel(0, 0), 0xffffffffu);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 64;
    EXPECT_GT(dark, 1000);
}

TEST_F(RenderCorpus, HugePageGetsALowerLevelThatRenders)
{
    // 3294 x 2515 points: at 1.5 it would be 18.6 million pixels.
    MuPdfBaseContext mu;
    PdfTabInfo tab(mu.context(), Corpus("pdfcpu__The_Go_Language_Gigon-Odienne-Wartel.pdf"));
    const auto bounds = LoadPageBounds(mu.context(), tab.document, 1);
    ASSERT_TRUE(bounds);
    const ScaleLevel level = FindFittingScaleLevel(bounds->front(), 0, 1.5);
    EXPECT_EQ(LevelToScale(level), 1.375);
    EXPECT_TRUE(
        RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, bounds->front(), 17193, 0).isNull());
    const QImage image = RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, bounds->front(), level, 0);
    ASSERT_FALSE(image.isNull());
    EXPECT_LE(int64_t(image.width()) * image.height(), MaxBitmapPixels);
}

TEST_F(RenderCorpus, MalformedPageTreeShowsThePageThatLoads)
{
    // Its second page is named in the tree but cannot be loaded.
    MuPdfBaseContext mu;
    PdfTabInfo tab(mu.context(), Corpus("pdfium__named_dests_old_style.pdf"));
    EXPECT_EQ(CountPages(mu.context(), tab.document), 2);
    const auto first = LoadPageBounds(mu.context(), tab.document, 2);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_FALSE(
        RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, first->front(), 17185, 0).isNull());
    EXPECT_TRUE(
        RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 1, first->front(), 17185, 0).isNull());
}

TEST_F(RenderCorpus, UnopenableFilesThrow)
{
    MuPdfBaseContext mu;
    for (const char* name : {"ocrmypdf__invalid.pdf", "qpdf__bad.pdf", "pdfplumber__empty.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(PdfTabInfo(mu.context(), Corpus(name)), SystemError);
    }
}

TEST_F(RenderCorpus, FirstPagesComeOutInMuPdfsOwnColours)
{
    // The first page of every file that opens and draws in moments (images of every kind, CJK
    // text, rotations, repaired files), small: byte for byte MuPDF's own R, G, B drawing.
    const std::set<std::string> skipped{"hang", "huge-page", "encrypted-userpw", "malformed-unopenable"};
    MuPdfBaseContext mu;
    int compared = 0;
    for (const LirvoTest::CorpusEntry& entry : LirvoTest::CorpusIndex()) {
        if (skipped.count(entry.category) || entry.file.rfind("bombs/", 0) == 0)
            continue;
        SCOPED_TRACE(entry.file);
        std::unique_ptr<PdfTabInfo> tab;
        try {
            tab = std::make_unique<PdfTabInfo>(mu.context(), Corpus(entry.file.c_str()));
        } catch (const SystemError&) {
            continue;
        }
        const auto bounds = LoadPageBounds(mu.context(), tab->document, 1);
        if (!bounds || bounds->empty())
            continue;
        const fz_rect first = bounds->front();
        const ScaleLevel level = FindFittingScaleLevel(first, 0, std::min(1.0, 300.0 / std::max(1.0f, first.x1 - first.x0)));
        const QImage image = RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab->document, 0, first, level, 0);
        const auto reference = LirvoTest::ReferenceRgbaDrawing(mu.context(), tab->document, 0, first, level, 0);
        if (image.isNull() || !reference)
            continue; // pages that fail are the failure tests' business
        EXPECT_EQ(LirvoTest::PixelsDifferingFromReference(image, *reference), 0);
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

TEST_F(RenderCorpus, EncryptedFilesOpenUnlessTheyNeedAUserPassword)
{
    // By the index's categories: without a password prompt, a file that needs a user password does
    // not open; one with an empty user password opens and its page tree can be read.
    MuPdfBaseContext mu;
    int locked = 0, open = 0;
    for (const LirvoTest::CorpusEntry& entry : LirvoTest::CorpusIndex()) {
        SCOPED_TRACE(entry.file);
        if (entry.category == "encrypted-userpw") {
            ++locked;
            EXPECT_THROW(PdfTabInfo(mu.context(), Corpus(entry.file.c_str())), SystemError);
        } else if (entry.category == "encrypted-no-userpw") {
            ++open;
            PdfTabInfo tab(mu.context(), Corpus(entry.file.c_str()));
            EXPECT_TRUE(CountPages(mu.context(), tab.document));
        }
    }
    EXPECT_GT(locked, 0);
    EXPECT_GT(open, 0);
}

TEST_F(RenderCorpus, PageTreeClaimingBillionsOfPagesShowsWhatTheFileHoldsQuickly)
{
#if defined(LIRVO_ASAN_BUILD)
    GTEST_SKIP() << "a memory limit cannot be set under AddressSanitizer";
#else
    // In a child under a 2 GB address-space limit: reserving room for 1.4 billion bounds would need
    // 22 GB; the load must instead stop at the pages the file can hold, within the viewer's memory bound.
    const std::string bomb = Corpus("bombs/pdfjs__poppler-67295-0.pdf");
    const LirvoTest::LimitedChildResult child = LirvoTest::RunUnderMemoryLimit(2000000000, 60, [&] {
        MuPdfBaseContext mu;
        fz_document* volatile document = nullptr;
        fz_try(mu.context()) {
            document = fz_open_document(mu.context(), bomb.c_str());
        }
        fz_catch(mu.context()) {
        }
        if (!document)
            return 10;
        volatile int claimed = 0;
        fz_try(mu.context()) {
            claimed = fz_count_pages(mu.context(), document);
        }
        fz_catch(mu.context()) {
        }
        // The count shown stops at the file's objects, and so do the bounds of the count claimed,
        // without reserving room for it.
        const auto count = CountPages(mu.context(), document);
        if (claimed != 1410065407 || !count || *count >= 1000000)
            return 11;
        const auto bounds = LoadPageBounds(mu.context(), document, claimed);
        const bool held = !bounds || bounds->size() <= size_t(*count);
        fz_drop_document(mu.context(), document);
        return held ? 0 : 12;
    });
    std::cout << "page tree bomb: peak RSS " << child.peakRssKiB / 1024 << " MiB, exit " << child.exitCode << ", "
              << child.seconds << " s\n";
    ASSERT_TRUE(child.exited) << "child ended by signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_LT(child.peakRssKiB, LirvoTest::BoundWithoutBitmapCacheKiB);
#endif
}
