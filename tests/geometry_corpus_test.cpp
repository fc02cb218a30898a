// Third-party PDFs: a page's bounds read from its page object equal those of the loaded page, on
// every page of every file MuPDF can open and count.
#include "Corpus.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageBounds.h"
#include "render/PageGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

using namespace Lirvo;

namespace {

// Opens a file with its own open, so that one way of bounding cannot profit from what the other
// left in the document's caches.
class OpenDocument {
public:
    OpenDocument(fz_context* context, const std::string& path) : context(context)
    {
        fz_document* volatile opened = nullptr;
        fz_try(context) {
            opened = fz_open_document(context, path.c_str());
        }
        fz_catch(context) {
        }
        document = opened;
    }
    ~OpenDocument() { fz_drop_document(context, document); }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    fz_context* const context;
    fz_document* document = nullptr;
};

// The corpus files beside the project, bombs/ left out (they live in a folder of their own, which
// this does not descend into).
std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(LirvoTest::CorpusFile("")))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void ExpectSameBounds(const std::optional<fz_rect>& fromObject, const std::optional<fz_rect>& loaded)
{
    ASSERT_EQ(fromObject.has_value(), loaded.has_value());
    if (!loaded)
        return;
    EXPECT_EQ(fromObject->x0, loaded->x0);
    EXPECT_EQ(fromObject->y0, loaded->y0);
    EXPECT_EQ(fromObject->x1, loaded->x1);
    EXPECT_EQ(fromObject->y1, loaded->y1);
}

} // namespace

TEST(GeometryCorpus, PageObjectBoundsEqualLoadedPageBoundsOnEveryPage)
{
    LIRVO_SKIP_WITHOUT_CORPUS();
    MuPdfBaseContext mu;
    ASSERT_TRUE(mu);
    int files = 0, pages = 0, failedPages = 0;
    for (const std::filesystem::path& path : CorpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        OpenDocument fast(mu.context(), path.string());
        OpenDocument loading(mu.context(), path.string());
        if (!fast.document || !loading.document)
            continue;
        const std::optional<int32_t> count = CountPages(mu.context(), fast.document);
        if (!count)
            continue;
        ASSERT_EQ(CountPages(mu.context(), loading.document), count);
        pdf_document* const pdf = PdfDocumentOf(mu.context(), fast.document);
        ASSERT_NE(pdf, nullptr) << "a corpus file MuPDF opens is a PDF";
        ++files;
        bool anyFailed = false;
        for (int32_t i = 0; i < *count; ++i) {
            SCOPED_TRACE(i);
            const std::optional<fz_rect> loaded = BoundLoadedPage(mu.context(), loading.document, i);
            ExpectSameBounds(BoundPdfPageObject(mu.context(), pdf, i), loaded);
            ++pages;
            failedPages += !loaded;
            anyFailed = anyFailed || !loaded;
        }
        // The whole list fails exactly when some page fails.
        EXPECT_EQ(LoadPageBounds(mu.context(), fast.document, *count).has_value(), !anyFailed);
    }
    std::printf("compared %d pages (%d failing both ways) of %d files\n", pages, failedPages, files);
    EXPECT_GT(pages, 0);
}
