/*
 * Tests for the page renderers: each writes a small PDF into a temporary directory, opens it as a
 * PdfTabInfo on one MuPdfBaseContext, renders a page and checks the pixels or the null result.
 * Most tests go through the fixture's Render helper, which reads the page bounds the way a
 * document load does and hands the renderer a fresh context clone made on the calling thread.
 * Others call RenderPageIntoImage or RenderPageIntoPooledImage to check when memory is reused, or
 * RenderPagePixmap for the raw byte layout. A last group checks CanHoldPixmapRows and
 * SwapRedAndBlue on hand-built buffers.
 */
#include "HostilePdfs.h"
#include "PdfFixtures.h"
#include "ReferenceDrawing.h"
#include "StaleHeap.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageImagePool.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Lirvo;

namespace {

// The three levels are only used as the scales their comments give; sizes in the tests follow from
// them, e.g. a 200 x 100 box at LevelOneAndHalf gives 300 x 150 pixels.
constexpr ScaleLevel LevelOne = 17185;        // scale 1.0
constexpr ScaleLevel LevelOneAndHalf = 17193; // scale 1.5
constexpr ScaleLevel LevelTwo = 17201;        // scale 2.0

// Opaque colours as QImage::pixel returns them, alpha in the top byte, so a pixel that is not
// fully opaque never equals any of them.
constexpr QRgb Red = 0xffff0000, Green = 0xff00ff00, Blue = 0xff0000ff, Black = 0xff000000, White = 0xffffffff;

// Expected colours of the four quadrants as the image shows them.
struct Quadrants {
    // Named by where each colour appears in the rendered image, not on the page, so one set per
    // rotation is needed.
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};

// Every pixel of each quadrant has exactly its colour (the fills end on whole pixels).
void ExpectQuadrants(const QImage& image, int width, int height, const Quadrants& q)
{
    // The ASSERTs end the helper on the first mismatch of null, format or size, so the pixel loop
    // never reads outside the image.
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    // Every wrong pixel is counted, but only the first five are reported (the post-increment
    // reports while the count was 0 to 4), so a wholly wrong image does not flood the log.
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The split is at width / 2 and height / 2: for 200 x 100, x 0..99 is left and y 0..49
            // is top.
            const bool left = x < width / 2, top = y < height / 2;
            const QRgb want = top ? (left ? q.topLeft : q.topRight) : (left ? q.bottomLeft : q.bottomRight);
            if (image.pixel(x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << image.pixel(x, y) << " not "
                              << want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

class RenderPage : public testing::Test {
protected:
    // Each test gets its own directory and base context; the tabs opened by Open are built on mu's
    // context.
    QTemporaryDir dir;
    MuPdfBaseContext mu;

    // Writes the fixture pages to a file in the test's directory and opens it, so every call needs
    // a distinct name within one test.
    std::unique_ptr<PdfTabInfo> Open(const char* name, const std::vector<LirvoTest::FixturePage>& pages)
    {
        const std::string path = dir.filePath(name).toStdString();
        LirvoTest::WritePdf(path, pages);
        return std::make_unique<PdfTabInfo>(mu.context(), path);
    }

    // Bounds as the document load reads them, then a render the way the pump makes it: the clone
    // is made here, on the calling (UI) thread, and handed over.
    QImage Render(PdfTabInfo& tab, int32_t page, ScaleLevel level, int32_t rotation)
    {
        // Asks for the bounds of the first page + 1 pages and takes the last, which is the
        // requested page's; when the load fails the caller gets a null image, as a failed render
        // would give.
        const auto bounds = LoadPageBounds(mu.context(), tab.document, page + 1);
        if (!bounds)
            return {};
        // The clone is created here and moved into the renderer, which owns it from then on.
        return RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, page, bounds->back(), level,
                                          rotation);
    }
};

} // namespace

// A 200 x 100 page with red, green, blue and black quadrants, rendered at each view rotation; the
// image's width and height swap for quarter turns.
TEST_F(RenderPage, QuadrantsAtEveryRotation)
{
    const fz_rect box{0, 0, 200, 100};
    auto tab = Open("quadrants.pdf", {{box, 0, LirvoTest::Quadrants(box)}});
    const Quadrants upright{Red, Green, Blue, Black};
    const Quadrants quarter{Blue, Red, Black, Green}; // turned clockwise
    const Quadrants half{Black, Blue, Green, Red};
    const Quadrants threeQuarters{Green, Black, Red, Blue};
    struct Case {
        int32_t rotation;
        int width, height;
        Quadrants expected;
    } cases[] = {
        {0, 200, 100, upright},         {90, 100, 200, quarter},       {180, 200, 100, half},
        {270, 100, 200, threeQuarters}, {-90, 100, 200, threeQuarters}, {450, 100, 200, quarter},
        {720, 200, 100, upright},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        ExpectQuadrants(Render(*tab, 0, LevelOne, c.rotation), c.width, c.height, c.expected);
    }
    SCOPED_TRACE("scale 1.5");
    // At 1.5 and a quarter turn the 200 x 100 page becomes 150 x 300.
    ExpectQuadrants(Render(*tab, 0, LevelOneAndHalf, 90), 150, 300, quarter);
}

// Page 0's media box starts at 100,100, yet its image is 200 x 100 with the quadrants in place, so
// the box origin is taken out of the drawing.
TEST_F(RenderPage, ShiftedMediaBoxAndPageRotation)
{
    const fz_rect shifted{100, 100, 300, 200};
    const fz_rect plain{0, 0, 200, 100};
    auto tab = Open("pages.pdf", {{shifted, 0, LirvoTest::Quadrants(shifted)}, {plain, 90, LirvoTest::Quadrants(plain)}});
    ExpectQuadrants(Render(*tab, 0, LevelOne, 0), 200, 100, {Red, Green, Blue, Black});
    // /Rotate 90 turns the page clockwise; the view's rotation adds to it.
    ExpectQuadrants(Render(*tab, 1, LevelOne, 0), 100, 200, {Blue, Red, Black, Green});
    // /Rotate 90 plus a view rotation of 90 is a half turn: the layout matches the 180 case above,
    // 200 x 100.
    ExpectQuadrants(Render(*tab, 1, LevelOne, 90), 200, 100, {Black, Blue, Green, Red});
}

// A page with no content must be drawn on opaque white, not left transparent: 30 x 20 at scale 2
// is 60 x 40 pixels, each one White.
TEST_F(RenderPage, EmptyPageIsOpaqueWhite)
{
    auto tab = Open("blank.pdf", {{{0, 0, 30, 20}, 0, ""}});
    const QImage image = Render(*tab, 0, LevelTwo, 0);
    ASSERT_EQ(image.size(), QSize(60, 40));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), White) << x << "," << y;
}

TEST_F(RenderPage, AReusedImageIsDrawnWholeAndOnlyWhenItFitsAndIsNotShared)
{
    const fz_rect box{0, 0, 200, 100};
    auto tab = Open("reuse.pdf", {{box, 0, LirvoTest::Quadrants(box)}, {box, 0, ""}});
    // Bounds of both pages are read once; renderInto indexes them by page.
    const auto bounds = LoadPageBounds(mu.context(), tab->document, 2);
    ASSERT_TRUE(bounds);
    // The reuse image is passed by value and moved in, so the test decides whether the renderer
    // holds the only reference to its pixels.
    const auto renderInto = [&](int32_t page, int32_t rotation, QImage reuse) {
        return RenderPageIntoImage(CloneContext(mu.context()), tab->document, page, (*bounds)[size_t(page)],
                                   LevelOne, rotation, nullptr, std::move(reuse));
    };
    const auto expectWhite = [](const QImage& image) {
        ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), White) << x << "," << y;
    };
    const Quadrants upright{Red, Green, Blue, Black};

    SCOPED_TRACE("a blank page into the image of a drawn one, handed back as a printer paints it");
    // The drawn image is relabelled RGB32 without touching its bytes; the renderer still takes its
    // memory and hands back ARGB32_Premultiplied, as expectWhite checks.
    QImage drawn = renderInto(0, 0, {});
    ASSERT_TRUE(drawn.reinterpretAsFormat(QImage::Format_RGB32));
    const uchar* const drawnMemory = drawn.constBits();
    QImage blank = renderInto(1, 0, std::move(drawn));
    EXPECT_EQ(blank.constBits(), drawnMemory) << "the image was reused";
    // Every pixel white shows the blank render overwrote all the quadrant pixels left in the
    // reused memory.
    expectWhite(blank);

    SCOPED_TRACE("a drawn page into the image of a blank one");
    const uchar* const blankMemory = blank.constBits();
    QImage again = renderInto(0, 0, std::move(blank));
    EXPECT_EQ(again.constBits(), blankMemory);
    ExpectQuadrants(again, 200, 100, upright);

    SCOPED_TRACE("an image of the same pixel count turned, which does not fit");
    // Turned is 100 x 200: the same bytes as 200 x 100 but not the same shape, so the next render
    // must give a correct 200 x 100 image regardless.
    QImage turned = renderInto(0, 90, {});
    QImage fresh = renderInto(0, 0, std::move(turned));
    ExpectQuadrants(fresh, 200, 100, upright);

    SCOPED_TRACE("an image shared with another holder, whose pixels stay as they were");
    // The copy shares fresh's pixels, so the renderer must not draw into them; kept still showing
    // the quadrants afterwards proves it.
    const QImage kept = fresh;
    const QImage other = renderInto(1, 0, fresh);
    expectWhite(other);
    EXPECT_NE(other.constBits(), kept.constBits());
    ExpectQuadrants(kept, 200, 100, upright);
}

TEST_F(RenderPage, APooledRenderDrawsWholeOverTheMemoryOfAPageGoneBefore)
{
    const fz_rect box{0, 0, 200, 100};
    auto tab = Open("pooled.pdf", {{box, 0, LirvoTest::Quadrants(box)}, {box, 0, ""}});
    const auto bounds = LoadPageBounds(mu.context(), tab->document, 2);
    ASSERT_TRUE(bounds);
    // The pool takes back the memory of images once their last holder lets go, and the next render
    // of that size draws into it.
    const auto pool = PageImagePool::Create();
    const auto render = [&](int32_t page, int32_t rotation) {
        return RenderPageIntoPooledImage(CloneContext(mu.context()), tab->document, page, (*bounds)[size_t(page)],
                                         LevelOne, rotation, nullptr, *pool);
    };

    QImage drawn = render(0, 0);
    ExpectQuadrants(drawn, 200, 100, {Red, Green, Blue, Black});
    const uchar* const memory = drawn.constBits();
    // Dropping the last holder returns the 200 x 100 memory to the pool before the next render.
    drawn = QImage();
    QImage blank = render(1, 0);
    EXPECT_EQ(blank.constBits(), memory) << "drawn over the memory of the page gone";
    // The blank page coming out all white over memory that held quadrants shows a pooled render
    // overwrites every pixel.
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            ASSERT_EQ(blank.pixel(x, y), White) << x << "," << y;
    blank = QImage();
    // A quarter turn needs a 100 x 200 image from the same pool and still renders correctly.
    ExpectQuadrants(render(0, 90), 100, 200, {Blue, Red, Black, Green});

    SCOPED_TRACE("a render that fails gives its memory back");
    // Idle bytes are measured before a render of page 7, which does not exist in this two-page
    // file, and must be the same after it.
    const size_t idle = pool->idleBytes();
    EXPECT_GT(idle, 0u);
    EXPECT_TRUE(RenderPageIntoPooledImage(CloneContext(mu.context()), tab->document, 7, (*bounds)[0], LevelOne, 0,
                                          nullptr, *pool)
                    .isNull());
    EXPECT_EQ(pool->idleBytes(), idle);
}

TEST_F(RenderPage, LargestBitmapRendersAndLargerPagesGetALowerLevel)
{
    // At scale 2 the wide page is 8192 x 2048 pixels; at scale 1 the narrow one would be 8193 x 2.
    const fz_rect wide{0, 0, 4096, 1024};
    const fz_rect tooWide{0, 0, 8193, 2};
    auto tab = Open("large.pdf", {{wide, 0, LirvoTest::SolidFill(wide, 0, 1, 0)},
                                  {tooWide, 0, LirvoTest::SolidFill(tooWide, 0, 0, 1)}});
    // 8192 x 2048 pixels at scale 2.
    const QImage large = Render(*tab, 0, LevelTwo, 0);
    ASSERT_EQ(large.size(), QSize(8192, 2048));
    // Corners and an inner point check the whole bitmap was drawn, not only its start.
    for (QPoint p : {QPoint(0, 0), QPoint(8191, 0), QPoint(0, 2047), QPoint(8191, 2047), QPoint(4000, 1000)})
        EXPECT_EQ(large.pixel(p), Green) << p.x() << "," << p.y();

    // 8193 pixels do not fit at scale 1; the search offers 0.96875, which renders.
    EXPECT_TRUE(Render(*tab, 1, LevelOne, 0).isNull());
    // FindFittingScaleLevel steps down from scale 1.0 to the first level whose bitmap fits, one
    // level below LevelOne here.
    const ScaleLevel lower = FindFittingScaleLevel(tooWide, 0, 1.0);
    EXPECT_EQ(lower, LevelOne - 1);
    const QImage fitted = Render(*tab, 1, lower, 0);
    // 8193 x 0.96875 is 7936.97, which comes out as 7937 pixels; the last column, 7936, must still
    // be blue.
    ASSERT_EQ(fitted.size(), QSize(7937, 2));
    EXPECT_EQ(fitted.pixel(7936, 1), Blue);
}

TEST_F(RenderPage, OwnerPasswordOnlyFileShowsItsContent)
{
    // Encrypted with an empty user password: MuPDF decrypts it without asking, and the page is the
    // quadrants it was written with, not a blank page.
    const fz_rect box{0, 0, 200, 100};
    const std::string path = dir.filePath("owner-only.pdf").toStdString();
    LirvoTest::WritePdf(path, {{box, 0, LirvoTest::Quadrants(box)}}, LirvoTest::FixturePasswords{"", "owner"});
    PdfTabInfo tab(mu.context(), path);
    ExpectQuadrants(Render(tab, 0, LevelOne, 0), 200, 100, {Red, Green, Blue, Black});
}

TEST_F(RenderPage, FailuresGiveANullImage)
{
    auto tab = Open("one.pdf", {{{0, 0, 200, 100}, 0, ""}});
    const fz_rect bounds{0, 0, 200, 100};
    struct Case {
        const char* what;
        int32_t page;
        fz_rect bounds;
        ScaleLevel level;
    } cases[] = {
        {"page beyond the end", 1, bounds, LevelOne},
        {"negative page", -1, bounds, LevelOne},
        {"level 0", 0, bounds, 0},
        {"negative level", 0, bounds, -1},
        {"infinite scale", 0, bounds, 33569},
        {"scale beyond a float", 0, bounds, 19233},
        {"zero single-precision scale", 0, bounds, 14785},
        {"degenerate bounds", 0, {0, 0, 0, 100}, LevelOne},
        {"infinite bounds", 0, fz_infinite_rect, LevelOne},
        {"too large", 0, bounds, LevelOne + 16 * 6},
    };
    // Each case goes to both RenderPageToSoftwareBitmap and RenderPagePixmap, and both must reject
    // it: a null image, a null pixmap.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clone is dropped on every path (LeakSanitizer would report one left behind).
        EXPECT_TRUE(RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab->document, c.page, c.bounds, c.level, 0)
                        .isNull());
        EXPECT_EQ(RenderPagePixmap(mu.context(), tab->document, c.page, c.bounds, c.level, 0), nullptr);
    }
    // A null clone must give a null image even with valid page, bounds and level.
    EXPECT_TRUE(RenderPageToSoftwareBitmap(nullptr, tab->document, 0, bounds, LevelOne, 0).isNull());
}

TEST(RenderPageMemory, PageThatNeedsMoreThanTheCapFailsInsteadOfShowingWhatWasLeft)
{
    // Against a 32 MiB budget, each page but the first needs more than the budget. MuPDF raises an
    // error for some; for the glyph and the text it carries on without what it could not hold.
    using LirvoTest::HugeImageKind;
    using LirvoTest::HugeImagePlacement;
    // renders marks the one case expected to give an image; the others must give a null image, not
    // a page with parts missing.
    struct Case {
        const char* what;
        std::string bytes;
        bool renders;
    } cases[] = {
        {"8000 px 1-bit grey image, subsampled while decoded",
         LirvoTest::HugeImagePdf(HugeImageKind::Gray1Bit, 8000, HugeImagePlacement::Page), true},
        {"8000 px 1-bit indexed image on the page",
         LirvoTest::HugeImagePdf(HugeImageKind::Indexed1Bit, 8000, HugeImagePlacement::Page), false},
        {"the same image in a Type3 glyph",
         LirvoTest::HugeImagePdf(HugeImageKind::Indexed1Bit, 8000, HugeImagePlacement::Type3Glyph), false},
        {"two million numbers in one text array", LirvoTest::TinyObjectsPdf(2000000), false},
    };
    QTemporaryDir dir;
    // A 32 MiB budget for the base context; the clones taken from it are used for every render
    // below.
    MuPdfBaseContext mu(32 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same file and opens a new tab on it, so no case sees another's
        // document.
        const std::string path = dir.filePath("hostile.pdf").toStdString();
        LirvoTest::WriteBytes(path, c.bytes);
        PdfTabInfo tab(mu.context(), path);
        const auto bounds = LoadPageBounds(mu.context(), tab.document, 1);
        ASSERT_TRUE(bounds);
        const QImage image =
            RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, bounds->front(), LevelOne, 0);
        if (!c.renders) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_FALSE(image.isNull());
        // The subsampled image must still cover the middle of the page in black, so its render is
        // a real drawing and not a blank page.
        EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 2), Black);
    }
}

// The page tree claims three pages but lists one; page 0 still renders at 20 x 10 and page 2,
// which the count admits but no node holds, gives null.
TEST_F(RenderPage, PageMissingFromALyingPageTreeGivesNull)
{
    const std::string path = dir.filePath("lying.pdf").toStdString();
    LirvoTest::WriteBytes(path, LirvoTest::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [3 0 R] /Count 3 >>",
                                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] >>"}));
    PdfTabInfo tab(mu.context(), path);
    const fz_rect bounds{0, 0, 20, 10};
    EXPECT_EQ(RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, bounds, LevelOne, 0).size(),
              QSize(20, 10));
    EXPECT_TRUE(RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 2, bounds, LevelOne, 0).isNull());
}

TEST_F(RenderPage, PagesDeepInTheirPageTreeRenderWhateverTheHeapHeld)
{
    // MuPDF finds a page by walking its tree and noting each node to catch cycles; past eight nodes
    // that note moves to a new block, where bytes left by earlier work once read as nodes already
    // seen and failed the page ("cycle in page tree"). Each case leaves the number of a node below
    // the eighth level in the freed blocks.
    std::vector<std::string> chain{"<< /Type /Catalog /Pages 2 0 R >>"};
    // Objects 2 to 13 are twelve /Pages nodes, each with the next as its one kid; object 14, the
    // page, hangs below the last.
    for (int level = 0; level < 12; ++level)
        chain.push_back("<< /Type /Pages /Kids [" + std::to_string(level + 3) + " 0 R] /Count 1 >>");
    chain.push_back("<< /Type /Page /MediaBox [0 0 20 10] >>");
    struct Case {
        const char* what;
        std::string bytes;
        int32_t page;
        int staleNode;
    } cases[] = {{"a chain of twelve nodes", LirvoTest::RawPdf(chain), 0, 12},
                 {"thirty nodes, each listing the next one twice", LirvoTest::SharedNodesPdf(30), 32, 20}};
    const fz_rect bounds{0, 0, 20, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath("deep.pdf").toStdString();
        LirvoTest::WriteBytes(path, c.bytes);
        PdfTabInfo tab(mu.context(), path);
        // The clone is made first, so nothing but the render allocates between leaving the stale
        // ints and walking the tree.
        MuPdfClone clone = CloneContext(mu.context());
        LirvoTest::LeaveStaleIntsInFreedBlocks(c.staleNode);
        const QImage image = RenderPageToSoftwareBitmap(std::move(clone), tab.document, c.page, bounds, LevelOne, 0);
        // Each page must render at its full 20 x 10 whatever the freed blocks held.
        EXPECT_EQ(image.size(), QSize(20, 10));
    }
}

TEST(RenderImage, DestinationMustHoldPackedRowsOfTheBox)
{
    // The fitting case: a 4 x 3 ARGB32 image for a 4 x 3 box.
    QImage fits(4, 3, QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(CanHoldPixmapRows(fits, 4, 3));
    struct Case {
        const char* what;
        QImage image;
        int width, height;
    } cases[] = {
        {"null", QImage(), 4, 3},
        {"8 bits a pixel", QImage(4, 3, QImage::Format_Grayscale8), 4, 3},
        {"16 bits a pixel", QImage(8, 3, QImage::Format_RGB16), 4, 3},
        {"narrower", QImage(3, 3, QImage::Format_ARGB32_Premultiplied), 4, 3},
        {"shorter", QImage(4, 2, QImage::Format_ARGB32_Premultiplied), 4, 3},
        {"empty box", fits, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(CanHoldPixmapRows(c.image, c.width, c.height)) << c.what;
    // Rows padded beyond 4 x width cannot take a pixmap drawn over them.
    std::vector<unsigned char> buffer(20 * 3);
    // 20 bytes a row where 16 are needed: the rows are long enough but not packed, so a pixmap
    // drawn over them would not line up.
    EXPECT_FALSE(CanHoldPixmapRows(QImage(buffer.data(), 4, 3, 20, QImage::Format_ARGB32_Premultiplied), 4, 3));
}

TEST(RenderImage, SwapRedAndBlueHonoursTheStride)
{
    // Two rows of two pixels, rows 12 bytes apart: the 4 padding bytes stay as they are.
    unsigned char rows[24];
    // Each byte holds its own offset, so the expected array shows which bytes moved.
    for (int i = 0; i < 24; ++i)
        rows[i] = static_cast<unsigned char>(i);
    SwapRedAndBlue(rows, 12, 2, 2);
    // In each pixel bytes 0 and 2 trade places; bytes 8 to 11 and 20 to 23 are the padding at the
    // end of each row and stay unchanged.
    const unsigned char expected[24] = {2, 1, 0, 3, 6, 5, 4, 7, 8, 9, 10, 11, 14, 13, 12, 15, 18, 17, 16, 19, 20, 21, 22, 23};
    EXPECT_EQ(std::memcmp(rows, expected, 24), 0);
}

TEST(RenderImage, SwapRedAndBlueSwapsEveryPixelOfAnyRowLength)
{
    // Rows long and short enough for pixels taken several at a time and one at a time, with padding.
    for (const int width : {1, 3, 4, 5, 8, 9, 17}) {
        // Eight padding bytes a row, so a swap that runs past a row's width changes padding and
        // fails the comparison.
        const int height = 3, stride = width * 4 + 8;
        std::vector<unsigned char> rows(size_t(stride) * height);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<unsigned char>(i * 7 + 1);
        std::vector<unsigned char> expected = rows;
        for (int y = 0; y < height; ++y) {
            // The expected buffer swaps bytes 0 and 2 of each pixel one at a time, within each
            // row's width only.
            for (int x = 0; x < width; ++x)
                std::swap(expected[size_t(y * stride + x * 4)], expected[size_t(y * stride + x * 4 + 2)]);
        }
        SwapRedAndBlue(rows.data(), stride, width, height);
        EXPECT_EQ(rows, expected) << width;
    }
}

TEST_F(RenderPage, EveryPageComesOutInMuPdfsOwnColours)
{
    // A page without blending is drawn straight in the bitmap's byte order; one with blending is
    // drawn in R, G, B order and swapped. Either way every byte equals MuPDF's own R, G, B drawing.
    const auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // The plain page mixes RGB, CMYK and grey fills, a 2 x 2 RGB inline image and Helvetica text.
    const std::string plain = "1 0 0 rg 0 50 100 50 re f 0 1 0 rg 100 50 100 50 re f 0.2 0.4 0.6 0.1 k 0 0 100 50 re f "
                              "0.5 g 100 0 50 50 re f q 40 0 0 40 150 0 cm "
                              "BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID ff0000 00ff00 0000ff ffff00> EI Q "
                              "BT /F1 14 Tf 0 0 1 rg 10 20 Td (Lirvo) Tj ET";
    // The blended page fills orange, then a blue box through a Multiply graphics state at 0.6
    // alpha.
    const std::string blended = "1 0.5 0 rg 0 0 200 100 re f /GS1 gs 0 0.3 1 rg 50 25 100 50 re f";
    const std::string path = dir.filePath("colours.pdf").toStdString();
    LirvoTest::WriteBytes(path, LirvoTest::RawPdf({
                                    "<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                                    "/Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                                    "/Resources << /ExtGState << /GS1 7 0 R >> >> /Contents 8 0 R >>",
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                    stream(plain),
                                    "<< /Type /ExtGState /BM /Multiply /ca 0.6 >>",
                                    stream(blended),
                                }));
    PdfTabInfo tab(mu.context(), path);
    const bool blending[] = {false, true};
    for (int32_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        fz_page* page = fz_load_page(mu.context(), tab.document, index);
        // Checks that MuPDF marks only the second page as using transparency, so both drawing
        // paths are covered.
        EXPECT_EQ(pdf_page_from_fz_page(mu.context(), page)->transparency != 0, blending[index]) << "the fixture covers both ways";
        fz_drop_page(mu.context(), page);
        for (const int32_t rotation : {0, 90}) {
            for (const ScaleLevel level : {LevelOne, LevelOneAndHalf}) {
                const QImage image = Render(tab, index, level, rotation);
                // The reference is drawn from the same document, page, level and rotation with the
                // 200 x 100 box both pages share.
                const auto reference = LirvoTest::ReferenceRgbaDrawing(mu.context(), tab.document, index,
                                                                       fz_rect{0, 0, 200, 100}, level, rotation);
                ASSERT_FALSE(image.isNull());
                ASSERT_TRUE(reference);
                // Zero differing pixels: every byte must equal MuPDF's own drawing, with no
                // rounding allowed.
                EXPECT_EQ(LirvoTest::PixelsDifferingFromReference(image, *reference), 0) << rotation << " " << level;
            }
        }
    }
}

TEST_F(RenderPage, PixmapIsBgrWithAlpha)
{
    const fz_rect box{0, 0, 20, 10};
    auto tab = Open("red.pdf", {{box, 0, LirvoTest::SolidFill(box, 1, 0, 0)}});
    // The pixmap belongs to the caller, which drops it at the end.
    fz_pixmap* pixmap = RenderPagePixmap(mu.context(), tab->document, 0, box, LevelOne, 0);
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(fz_pixmap_width(mu.context(), pixmap), 20);
    EXPECT_EQ(fz_pixmap_height(mu.context(), pixmap), 10);
    // Four components: three colour bytes and alpha for each pixel.
    ASSERT_EQ(fz_pixmap_components(mu.context(), pixmap), 4);
    const unsigned char* samples = fz_pixmap_samples(mu.context(), pixmap);
    // The first pixel of a solid red page, read in memory order: blue, green, red, alpha.
    EXPECT_EQ(samples[0], 0);   // blue
    EXPECT_EQ(samples[1], 0);   // green
    EXPECT_EQ(samples[2], 255); // red
    EXPECT_EQ(samples[3], 255); // alpha
    fz_drop_pixmap(mu.context(), pixmap);
}
