// Third-party PDFs: a page's bounds read from its page object (looked up page by page, or met in one
// walk of the page tree) equal those of the loaded page, on every page of every file MuPDF can open
// and count.
#include "Corpus.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageBounds.h"
#include "render/PageGeometry.h"
#include "render/PdfPageTreeBounds.h"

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
    int files = 0, pages = 0, failedPages = 0, walkedFiles = 0, walkedPages = 0;
    for (const std::filesystem::path& path : CorpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        OpenDocument loading(mu.context(), path.string());
        if (!loading.document)
            continue;
        const std::optional<int32_t> count = CountPages(mu.context(), loading.document);
        if (!count)
            continue;
        OpenDocument lookingUp(mu.context(), path.string());
        OpenDocument walking(mu.context(), path.string());
        OpenDocument listing(mu.context(), path.string());
        ASSERT_TRUE(lookingUp.document && walking.document && listing.document);
        pdf_document* const pdf = PdfDocumentOf(mu.context(), lookingUp.document);
        ASSERT_NE(pdf, nullptr) << "a corpus file MuPDF opens is a PDF";
        ++files;

        // Each page on its own: MuPDF's lookup of the page object against the loaded page.
        std::vector<std::optional<fz_rect>> loaded;
        for (int32_t i = 0; i < *count; ++i) {
            SCOPED_TRACE(i);
            loaded.push_back(BoundLoadedPage(mu.context(), loading.document, i));
            ExpectSameBounds(BoundPdfPageObject(mu.context(), pdf, i), loaded.back());
            failedPages += !loaded.back();
        }
        pages += *count;
        const bool allLoad = std::all_of(loaded.begin(), loaded.end(), [](const auto& page) { return page.has_value(); });

        // One walk of the tree, where the tree allows it: every page, none failing.
        std::vector<fz_rect> walked;
        if (BoundPagesOfPlainTree(mu.context(), PdfDocumentOf(mu.context(), walking.document), *count, walked)) {
            ++walkedFiles;
            walkedPages += *count;
            ASSERT_TRUE(allLoad);
            ASSERT_EQ(walked.size(), loaded.size());
            for (size_t i = 0; i < walked.size(); ++i)
                ExpectSameBounds(walked[i], loaded[i]);
        }

        // The list the viewer reads: every page up to the last that loads, each that loads with its
        // loaded bounds, or nothing when pages are claimed and none loads.
        const std::optional<std::vector<fz_rect>> list = LoadPageBounds(mu.context(), listing.document, *count);
        const auto lastLoaded = std::find_if(loaded.rbegin(), loaded.rend(), [](const auto& page) { return page.has_value(); });
        const size_t shown = size_t(loaded.rend() - lastLoaded);
        ASSERT_EQ(list.has_value(), shown > 0 || *count == 0);
        if (list) {
            ASSERT_EQ(list->size(), shown);
            for (size_t i = 0; i < shown; ++i)
                if (loaded[i])
                    ExpectSameBounds((*list)[i], loaded[i]);
        }
    }
    std::printf("compared %d pages (%d failing both ways) of %d files; one walk of the tree read %d pages of %d files\n",
                pages, failedPages, files, walkedPages, walkedFiles);
    EXPECT_GT(pages, 0);
    EXPECT_GT(walkedPages, 0);
}
