#include "HostilePdfs.h"
#include "PdfFixtures.h"
#include "StaleHeap.h"
#include "platform/SystemError.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageBounds.h"
#include "render/PageGeometry.h"
#include "render/PdfPageTreeBounds.h"
#include "render/PdfTabInfo.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

using namespace Lirvo;

namespace {

std::string PageTree(const std::string& kids, int count)
{
    return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
}

const std::string Catalog = "<< /Type /Catalog /Pages 2 0 R >>";
std::string Page(const char* mediaBox)
{
    return std::string("<< /Type /Page /Parent 2 0 R /MediaBox [") + mediaBox + "] >>";
}

// A one-page PDF whose page hangs below an intermediate node of the page tree; `root`, `node` and
// `page` are extra entries of the root node, the intermediate node and the page, so an attribute can
// be inherited from either level.
std::string NestedPagePdf(const char* root, const char* node, const char* page)
{
    return LirvoTest::RawPdf({Catalog, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + root + " >>",
                              std::string("<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 ") + node + " >>",
                              std::string("<< /Type /Page /Parent 3 0 R ") + page + " >>"});
}

struct Geometry {
    std::optional<int32_t> count;
    std::optional<std::vector<fz_rect>> bounds;
};

// Reads the geometry as the document load does: clone on this (UI) thread, count and bound on a
// worker thread, clone dropped there.
Geometry ReadOnWorker(fz_context* base, fz_document* document)
{
    Geometry result;
    MuPdfClone clone = CloneContext(base);
    EXPECT_TRUE(clone);
    std::thread worker([&result, document, clone = std::move(clone)]() mutable {
        result.count = CountPages(clone.get(), document);
        if (result.count)
            result.bounds = LoadPageBounds(clone.get(), document, *result.count);
        clone.reset();
    });
    worker.join();
    return result;
}

void ExpectRect(const fz_rect& r, float x0, float y0, float x1, float y1)
{
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

void ExpectSameBounds(const std::optional<fz_rect>& actual, const std::optional<fz_rect>& expected)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (expected)
        ExpectRect(*actual, expected->x0, expected->y0, expected->x1, expected->y1);
}

class PageGeometry : public testing::Test {
protected:
    QTemporaryDir dir;
    MuPdfBaseContext mu;

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
};

} // namespace

TEST_F(PageGeometry, BoundsOfEveryPageInOrder)
{
    ASSERT_TRUE(mu);
    const std::string path = Path("pages.pdf");
    LirvoTest::WritePdf(path, {
                                  {{0, 0, 612, 792}, 0, ""},
                                  {{100, 100, 300, 200}, 0, ""}, // shifted MediaBox: bounds start at 0
                                  {{0, 0, 200, 100}, 90, ""},    // /Rotate 90: width and height swap
                                  {{0, 0, 200, 100}, 270, ""},
                                  {{0, 0, 200, 100}, 180, ""},
                              });
    PdfTabInfo tab(mu.context(), path);
    const Geometry g = ReadOnWorker(mu.context(), tab.document);
    ASSERT_EQ(g.count, 5);
    ASSERT_TRUE(g.bounds);
    ASSERT_EQ(g.bounds->size(), 5u);
    ExpectRect((*g.bounds)[0], 0, 0, 612, 792);
    ExpectRect((*g.bounds)[1], 0, 0, 200, 100);
    ExpectRect((*g.bounds)[2], 0, 0, 100, 200);
    ExpectRect((*g.bounds)[3], 0, 0, 100, 200);
    ExpectRect((*g.bounds)[4], 0, 0, 200, 100);
}

TEST_F(PageGeometry, NoPagesGivesAnEmptyList)
{
    const std::string path = Path("empty.pdf");
    LirvoTest::WritePdf(path, {});
    PdfTabInfo tab(mu.context(), path);
    const Geometry g = ReadOnWorker(mu.context(), tab.document);
    ASSERT_EQ(g.count, 0);
    ASSERT_TRUE(g.bounds);
    EXPECT_TRUE(g.bounds->empty());
    // A count of 0 (or less) never touches the document.
    EXPECT_TRUE(LoadPageBounds(mu.context(), nullptr, 0).value().empty());
    EXPECT_TRUE(LoadPageBounds(mu.context(), nullptr, -3).value().empty());
}

TEST_F(PageGeometry, PageTreeClaimingMorePagesThanItHoldsShowsThoseItHolds)
{
    struct Case {
        const char* name;
        const char* kids;
        int count;
        int shown; // a count beyond the file's objects stops at them
        int held;  // the pages that exist, at the start of the tree
    } cases[] = {
        {"nine over one", "3 0 R", 9, 5, 1},
        {"five over two", "3 0 R 4 0 R", 5, 5, 2},
        {"the largest count over two", "3 0 R 4 0 R", 2147483647, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("lying.pdf");
        LirvoTest::WriteBytes(path, LirvoTest::RawPdf({Catalog, PageTree(c.kids, c.count), Page("0 0 200 100"),
                                                       Page("0 0 300 400")}));
        PdfTabInfo tab(mu.context(), path);
        const Geometry g = ReadOnWorker(mu.context(), tab.document);
        ASSERT_EQ(fz_count_pages(mu.context(), tab.document), c.count); // MuPDF believes the tree
        ASSERT_EQ(g.count, c.shown);
        ASSERT_TRUE(g.bounds);
        ASSERT_EQ(g.bounds->size(), size_t(c.held)) << "the pages claimed beyond those held are left out";
        ExpectRect((*g.bounds)[0], 0, 0, 200, 100);
        if (c.held > 1)
            ExpectRect((*g.bounds)[1], 0, 0, 300, 400);
        EXPECT_FALSE(BoundLoadedPage(mu.context(), tab.document, c.held)) << "a page past those held loads";
    }
}

TEST_F(PageGeometry, PagesThatCannotBeReadKeepTheirPlaceBetweenReadableOnes)
{
    // Pages 1 and 3 are nodes claiming a page they do not hold: MuPDF cannot load them. Each keeps its
    // number, with the size of a readable neighbour (the next one at the start, else the one before).
    const std::string emptyNode = PageTree("", 1);
    const std::string path = Path("holes.pdf");
    LirvoTest::WriteBytes(path, LirvoTest::RawPdf({Catalog, PageTree("3 0 R 4 0 R 6 0 R 5 0 R", 4), emptyNode,
                                                   Page("0 0 200 100"), Page("0 0 300 400"), emptyNode}));
    PdfTabInfo tab(mu.context(), path);
    for (const int32_t missing : {0, 2})
        ASSERT_FALSE(BoundLoadedPage(mu.context(), tab.document, missing)) << missing;
    const Geometry g = ReadOnWorker(mu.context(), tab.document);
    ASSERT_EQ(g.count, 4);
    ASSERT_TRUE(g.bounds);
    ASSERT_EQ(g.bounds->size(), 4u);
    ExpectRect((*g.bounds)[0], 0, 0, 200, 100);
    ExpectRect((*g.bounds)[1], 0, 0, 200, 100);
    ExpectRect((*g.bounds)[2], 0, 0, 200, 100);
    ExpectRect((*g.bounds)[3], 0, 0, 300, 400);

    // No readable page at all: nothing to show.
    LirvoTest::WriteBytes(path, LirvoTest::RawPdf({Catalog, PageTree("3 0 R", 2), PageTree("", 2)}));
    PdfTabInfo none(mu.context(), path);
    const Geometry nothing = ReadOnWorker(mu.context(), none.document);
    ASSERT_EQ(nothing.count, 2);
    EXPECT_FALSE(nothing.bounds);
}

TEST_F(PageGeometry, SharedNodesClaimingABillionPagesShowOnlyWhatTheFileHolds)
{
    // 30 levels, 33 objects: the root claims 2^30 pages. Reading each of them took minutes and
    // gigabytes; the count stops at the file's objects, before any page is read.
    const std::string path = Path("shared.pdf");
    LirvoTest::WriteBytes(path, LirvoTest::SharedNodesPdf(30));
    PdfTabInfo tab(mu.context(), path);
    ASSERT_EQ(fz_count_pages(mu.context(), tab.document), 1 << 30); // MuPDF believes the tree
    const std::optional<int32_t> count = CountPages(mu.context(), tab.document);
    ASSERT_TRUE(count);
    ASSERT_GT(*count, 0);
    ASSERT_LE(*count, 33);

    const Geometry g = ReadOnWorker(mu.context(), tab.document);
    ASSERT_EQ(g.count, count);
    ASSERT_TRUE(g.bounds);
    ASSERT_EQ(g.bounds->size(), size_t(*count));
    // The pages shown are MuPDF's first pages: each is the one shared page.
    for (int32_t i = 0; i < *count; ++i)
        ExpectSameBounds((*g.bounds)[i], BoundLoadedPage(mu.context(), tab.document, i));
    ExpectRect(g.bounds->back(), 0, 0, 100, 100);

    // Read again after other work left its numbers in the heap: MuPDF's walk to each page must not
    // take them for nodes it passed (see the render test of deep page trees).
    LirvoTest::LeaveStaleIntsInFreedBlocks(20);
    const std::optional<std::vector<fz_rect>> again = LoadPageBounds(mu.context(), tab.document, *count);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), size_t(*count));
}

TEST_F(PageGeometry, GarbageBytesDoNotOpen)
{
    const std::string path = Path("garbage.pdf");
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 7919) % 251);
    LirvoTest::WriteBytes(path, bytes);
    EXPECT_THROW(PdfTabInfo(mu.context(), path), SystemError);
}

TEST_F(PageGeometry, PdfPageBoundsEqualTheLoadedPageWithBoxesRotationAndUserUnit)
{
    // Each page alone in its file. `expected` is what the attributes mean (origin 0,0, rotation
    // applied); without one, the case only has to agree with the loaded page (input that is odd or
    // malformed, where MuPDF's own reading is the reference).
    struct Case {
        const char* name;
        const char* root;
        const char* node;
        const char* page;
        std::optional<fz_rect> expected;
    } cases[] = {
        {"media box", "", "", "/MediaBox [0 0 300 400]", fz_rect{0, 0, 300, 400}},
        {"media box from the parent", "", "/MediaBox [0 0 300 400]", "", fz_rect{0, 0, 300, 400}},
        {"media box from the root", "/MediaBox [0 0 300 400]", "", "", fz_rect{0, 0, 300, 400}},
        {"own media box over the inherited", "/MediaBox [0 0 300 400]", "", "/MediaBox [0 0 500 200]",
         fz_rect{0, 0, 500, 200}},
        {"no media box: letter", "", "", "", fz_rect{0, 0, 612, 792}},
        {"fractional media box", "", "", "/MediaBox [0.5 0.25 595.3 841.9]", std::nullopt},
        {"reversed media box", "", "", "/MediaBox [300 400 0 0]", fz_rect{0, 0, 300, 400}},
        {"negative media box", "", "", "/MediaBox [-100 -200 100 200]", fz_rect{0, 0, 200, 400}},
        {"crop box inside, offset", "", "", "/MediaBox [0 0 600 800] /CropBox [100 50 400 450]",
         fz_rect{0, 0, 300, 400}},
        {"crop box larger than the media box", "", "", "/MediaBox [0 0 300 400] /CropBox [-50 -50 500 600]",
         fz_rect{0, 0, 300, 400}},
        {"crop box across an edge", "", "", "/MediaBox [0 0 300 400] /CropBox [200 300 500 600]",
         fz_rect{0, 0, 100, 100}},
        {"reversed crop box", "", "", "/MediaBox [0 0 600 800] /CropBox [400 450 100 50]", fz_rect{0, 0, 300, 400}},
        {"crop box from the parent", "", "/CropBox [0 0 100 50]", "/MediaBox [0 0 300 400]", fz_rect{0, 0, 100, 50}},
        {"both boxes from the root", "/MediaBox [0 0 600 800] /CropBox [10 20 110 220]", "", "",
         fz_rect{0, 0, 100, 200}},
        {"crop box outside the media box", "", "", "/MediaBox [0 0 300 400] /CropBox [400 500 600 700]", std::nullopt},
        {"rotate 90", "", "", "/MediaBox [0 0 200 100] /Rotate 90", fz_rect{0, 0, 100, 200}},
        {"rotate 180", "", "", "/MediaBox [0 0 200 100] /Rotate 180", fz_rect{0, 0, 200, 100}},
        {"rotate 270", "", "", "/MediaBox [0 0 200 100] /Rotate 270", fz_rect{0, 0, 100, 200}},
        {"rotate -90", "", "", "/MediaBox [0 0 200 100] /Rotate -90", fz_rect{0, 0, 100, 200}},
        {"rotate 450", "", "", "/MediaBox [0 0 200 100] /Rotate 450", fz_rect{0, 0, 100, 200}},
        {"rotate from the root", "/Rotate 90", "", "/MediaBox [0 0 200 100]", fz_rect{0, 0, 100, 200}},
        {"rotate from the parent", "/Rotate 90", "/Rotate 180", "/MediaBox [0 0 200 100]", fz_rect{0, 0, 200, 100}},
        {"own rotate over the inherited", "/Rotate 90", "", "/MediaBox [0 0 200 100] /Rotate 0",
         fz_rect{0, 0, 200, 100}},
        {"rotated crop box", "", "", "/MediaBox [0 0 600 800] /CropBox [100 50 400 450] /Rotate 270",
         fz_rect{0, 0, 400, 300}},
        {"rotate 45", "", "", "/MediaBox [0 0 200 100] /Rotate 45", std::nullopt},
        {"rotate 135.0", "", "", "/MediaBox [0 0 200 100] /Rotate 135.0", std::nullopt},
        {"rotate -450", "", "", "/MediaBox [0 0 200 100] /Rotate -450", std::nullopt},
        {"user unit 2", "", "", "/MediaBox [0 0 200 100] /UserUnit 2.0", fz_rect{0, 0, 400, 200}},
        {"user unit 2 rotated", "", "", "/MediaBox [0 0 200 100] /UserUnit 2.0 /Rotate 90", fz_rect{0, 0, 200, 400}},
        {"user unit as an integer", "", "", "/MediaBox [0 0 200 100] /UserUnit 2", std::nullopt},
        {"user unit on the parent", "", "/UserUnit 2.0", "/MediaBox [0 0 200 100]", std::nullopt},
        {"media box of three numbers", "", "", "/MediaBox [0 0 300]", std::nullopt},
        {"media box of names", "", "", "/MediaBox [/a /b /c /d]", std::nullopt},
        {"empty media box", "", "", "/MediaBox [0 0 0 0]", std::nullopt},
        {"media box under a point", "", "", "/MediaBox [0 0 0.5 0.5]", std::nullopt},
        {"media box to a missing object", "", "", "/MediaBox 9 0 R", std::nullopt},
        {"media box of 1e30", "", "", "/MediaBox [0 0 1e30 1e30]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("case.pdf");
        LirvoTest::WriteBytes(path, NestedPagePdf(c.root, c.node, c.page));
        // Separate opens: one way must not profit from what the other left in the caches.
        PdfTabInfo fast(mu.context(), path);
        PdfTabInfo loading(mu.context(), path);
        ASSERT_EQ(CountPages(mu.context(), fast.document), 1);
        const std::optional<fz_rect> loaded = BoundLoadedPage(mu.context(), loading.document, 0);
        ASSERT_TRUE(loaded);
        const std::optional<std::vector<fz_rect>> bounds = LoadPageBounds(mu.context(), fast.document, 1);
        ASSERT_TRUE(bounds);
        ASSERT_EQ(bounds->size(), 1u);
        ExpectSameBounds(bounds->front(), loaded);
        // The page looked up on its own, as a tree that is not plain has it.
        ExpectSameBounds(BoundPdfPageObject(mu.context(), PdfDocumentOf(mu.context(), fast.document), 0), loaded);
        if (c.expected)
            ExpectSameBounds(bounds->front(), c.expected);
    }
}

TEST_F(PageGeometry, PdfPageTreeOddKidsAndMissingPagesAgreeWithTheLoadedPage)
{
    // Kids that are no page (a font, a missing object), which MuPDF bounds as it can, and a tree
    // whose /Count claims two pages more than its three kids.
    const std::string path = Path("broken.pdf");
    LirvoTest::WriteBytes(path, LirvoTest::RawPdf({Catalog, PageTree("3 0 R 4 0 R 9 0 R", 5), Page("0 0 200 100"),
                                                   "<< /Type /Font /Parent 2 0 R >>"}));
    PdfTabInfo fast(mu.context(), path);
    PdfTabInfo loading(mu.context(), path);
    pdf_document* const pdf = PdfDocumentOf(mu.context(), fast.document);
    ASSERT_NE(pdf, nullptr);
    int failed = 0;
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::optional<fz_rect> loaded = BoundLoadedPage(mu.context(), loading.document, i);
        ExpectSameBounds(BoundPdfPageObject(mu.context(), pdf, i), loaded);
        failed += !loaded;
    }
    EXPECT_EQ(failed, 2);
    // The two that fail come last: they are left out.
    const auto bounds = LoadPageBounds(mu.context(), fast.document, 5);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->size(), 3u);
}

TEST_F(PageGeometry, OtherDocumentTypesAreBoundByLoadingThePage)
{
    const QString png = dir.filePath("page.png");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(png));
    PdfTabInfo tab(mu.context(), png.toStdString());
    EXPECT_EQ(PdfDocumentOf(mu.context(), tab.document), nullptr);
    const std::optional<fz_rect> loaded = BoundLoadedPage(mu.context(), tab.document, 0);
    ASSERT_TRUE(loaded);
    EXPECT_GT(loaded->x1, 0);
    const auto bounds = LoadPageBounds(mu.context(), tab.document, 1);
    ASSERT_TRUE(bounds);
    ASSERT_EQ(bounds->size(), 1u);
    ExpectSameBounds(bounds->front(), loaded);
    // The image has one page: a second is left out.
    const auto claimedTwo = LoadPageBounds(mu.context(), tab.document, 2);
    ASSERT_TRUE(claimedTwo);
    EXPECT_EQ(claimedTwo->size(), 1u);
}

TEST_F(PageGeometry, PageTreesOfEveryShapeAgreeWithTheLoadedPages)
{
    // `plain`: whether one walk of the tree may stand for MuPDF's lookup of each page. Where it may
    // not, the list comes from that lookup; either way it ends with the last page that loads, each
    // page that loads has its loaded bounds, and no page loading gives no list.
    std::vector<std::string> chain{Catalog};
    for (int node = 2; node < 302; ++node)
        chain.push_back(PageTree(std::to_string(node + 1) + " 0 R", 1));
    chain.push_back(Page("0 0 100 100"));
    const std::string first = Page("0 0 100 100"), second = Page("0 0 200 100"), third = Page("0 0 300 100");
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        bool plain;
    } cases[] = {
        {"three levels", {Catalog, PageTree("3 0 R 6 0 R", 3), PageTree("4 0 R 5 0 R", 2), first, second, third}, true},
        {"an empty node", {Catalog, PageTree("3 0 R 4 0 R", 1), PageTree("", 0), first}, true},
        {"a page twice", {Catalog, PageTree("3 0 R 3 0 R 4 0 R", 3), first, second}, true},
        {"a node twice", {Catalog, PageTree("3 0 R 3 0 R", 4), PageTree("4 0 R 5 0 R", 2), first, second}, true},
        {"a page written inline", {Catalog, PageTree("<< /Type /Page /MediaBox [0 0 50 60] >> 3 0 R", 2), first}, true},
        {"a node claiming fewer pages",
         {Catalog, PageTree("3 0 R 6 0 R", 3), PageTree("4 0 R 5 0 R", 1), first, second, third}, false},
        {"a node claiming more pages",
         {Catalog, PageTree("3 0 R 6 0 R", 3), PageTree("4 0 R 5 0 R", 5), first, second, third}, false},
        {"a root claiming fewer pages",
         {Catalog, PageTree("3 0 R 6 0 R", 2), PageTree("4 0 R 5 0 R", 2), first, second, third}, false},
        {"a root claiming more pages",
         {Catalog, PageTree("3 0 R 6 0 R", 4), PageTree("4 0 R 5 0 R", 2), first, second, third}, false},
        {"a negative count", {Catalog, PageTree("3 0 R 4 0 R", 1), "<< /Type /Pages /Kids [] /Count -1 >>", first}, false},
        {"a count written as a real",
         {Catalog, PageTree("3 0 R", 2), "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2.0 >>", first, second}, false},
        {"a node without a type", {Catalog, PageTree("3 0 R", 2), "<< /Kids [4 0 R 5 0 R] /Count 2 >>", first, second}, false},
        {"a page without a type", {Catalog, PageTree("3 0 R 4 0 R", 2), first, "<< /MediaBox [0 0 300 100] >>"}, false},
        {"kids that are no array", {Catalog, PageTree("3 0 R", 1), "<< /Type /Pages /Kids 4 0 R /Count 1 >>", first}, false},
        {"a kid that does not exist", {Catalog, PageTree("3 0 R 9 0 R", 2), first}, false},
        {"a cycle", {Catalog, PageTree("3 0 R", 2), PageTree("4 0 R 3 0 R", 2), first}, false},
        {"a chain 300 nodes deep", chain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("tree.pdf");
        LirvoTest::WriteBytes(path, LirvoTest::RawPdf(c.objects));
        // Separate opens: one way must not profit from what another left in the caches.
        PdfTabInfo loading(mu.context(), path);
        PdfTabInfo walking(mu.context(), path);
        PdfTabInfo listing(mu.context(), path);
        const std::optional<int32_t> count = CountPages(mu.context(), loading.document);
        ASSERT_TRUE(count);
        std::vector<std::optional<fz_rect>> loaded;
        for (int32_t i = 0; i < *count; ++i)
            loaded.push_back(BoundLoadedPage(mu.context(), loading.document, i));
        std::vector<fz_rect> walked;
        EXPECT_EQ(BoundPagesOfPlainTree(mu.context(), PdfDocumentOf(mu.context(), walking.document), *count, walked),
                  c.plain);
        const auto bounds = LoadPageBounds(mu.context(), listing.document, *count);
        const auto lastLoaded = std::find_if(loaded.rbegin(), loaded.rend(), [](const auto& page) { return page.has_value(); });
        const size_t shown = size_t(loaded.rend() - lastLoaded);
        ASSERT_EQ(bounds.has_value(), shown > 0 || *count == 0);
        if (!bounds)
            continue;
        ASSERT_EQ(bounds->size(), shown);
        for (size_t i = 0; i < shown; ++i)
            if (loaded[i])
                ExpectSameBounds((*bounds)[i], loaded[i]);
    }
}
