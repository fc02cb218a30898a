#include "PdfFixtures.h"
#include "platform/SystemError.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PdfTabInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(PageGeometry, PageTreeWhoseCountLiesFailsAsAWhole)
{
    struct Case {
        const char* name;
        int count;
    } cases[] = {{"five.pdf", 5}, {"huge.pdf", 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        LirvoTest::WriteBytes(path, LirvoTest::RawPdf({Catalog, PageTree("3 0 R 4 0 R", c.count),
                                                       Page("0 0 200 100"), Page("0 0 300 400")}));
        PdfTabInfo tab(mu.context(), path);
        const Geometry g = ReadOnWorker(mu.context(), tab.document);
        ASSERT_EQ(g.count, c.count); // MuPDF believes the tree
        EXPECT_FALSE(g.bounds);      // but the third page does not exist: no partial list
        // The pages that do exist still bound on their own.
        const auto two = LoadPageBounds(mu.context(), tab.document, 2);
        ASSERT_TRUE(two);
        ASSERT_EQ(two->size(), 2u);
        ExpectRect((*two)[1], 0, 0, 300, 400);
    }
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
