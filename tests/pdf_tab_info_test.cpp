/*
 * Checks that PdfTabInfo opens a PDF from a path or from a byte span, and that it throws
 * SystemError for input MuPDF cannot open, including encrypted files that need a user password.
 * Each test writes its PDF into a fresh temporary directory or builds the bytes in memory. It
 * opens the PDF through a PlainContext, a MuPDF context of its own. A freshly opened tab has its
 * document but no pages read yet, so page counts come from fz_count_pages rather than from the
 * tab's own fields.
 */
#include "PdfFixtures.h"
#include "platform/SystemError.h"
#include "render/PdfTabInfo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Lirvo;

namespace {

// The member initializer runs before the constructor body, so the context exists when the document
// handlers are registered on it; the destructor drops it at the end of each test.
struct PlainContext {
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    PlainContext() { fz_register_document_handlers(ctx); }
    ~PlainContext() { fz_drop_context(ctx); }
};

} // namespace

TEST(PdfTabInfo, OpensAGeneratedDocumentWithInitialState)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("two.pdf").toStdString();
    // Two pages, so the final fz_count_pages check shows the whole document was read even though
    // the tab's own pageCount stays 0.
    LirvoTest::WritePdf(path, {{{0, 0, 200, 100}, 0, ""}, {{0, 0, 300, 400}, 90, ""}});
    PlainContext mu;
    PdfTabInfo tab(mu.ctx, path);
    EXPECT_NE(tab.document, nullptr);
    EXPECT_EQ(tab.title, "unknown");
    EXPECT_EQ(tab.currentPage, 0) << "no page before the pages are read";
    EXPECT_EQ(tab.pageCount, 0);
    EXPECT_TRUE(tab.pages.empty());
    // Only these initial values are checked; nothing here reads pages into the tab.
    EXPECT_EQ(tab.keepFrom, 0);
    EXPECT_EQ(tab.keepTo, -1);
    EXPECT_EQ(tab.generation.load(), 0);
    EXPECT_EQ(fz_count_pages(mu.ctx, tab.document), 2);
}

TEST(PdfTabInfo, FileMuPdfCannotOpenThrows)
{
    QTemporaryDir dir;
    // Nothing is written to this path, so it names no file in the fresh directory.
    const std::string missing = dir.filePath("missing.pdf").toStdString();
    PlainContext mu;
    EXPECT_THROW(PdfTabInfo(mu.ctx, missing), SystemError);
}

TEST(PdfTabInfo, EncryptedFilesOpenOnlyWithoutAUserPassword)
{
    // The viewer has no password prompt: a file that needs one cannot be opened. An empty user
    // password needs none, whatever the owner password guards.
    struct Case {
        const char* what;
        LirvoTest::FixturePasswords passwords;
        bool opens;
    } cases[] = {
        {"user and owner password", {"reader", "owner"}, false},
        {"user password the same as the owner's", {"same", "same"}, false},
        {"owner password only", {"", "owner"}, true},
    };
    QTemporaryDir dir;
    PlainContext mu;
    // Every case rewrites the same file, so each open sees only that case's passwords.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.filePath("encrypted.pdf").toStdString();
        const fz_rect box{0, 0, 200, 100};
        LirvoTest::WritePdf(path, {{box, 0, LirvoTest::SolidFill(box, 1, 0, 0)}, {box, 0, ""}}, c.passwords);
        if (!c.opens) {
            EXPECT_THROW(PdfTabInfo(mu.ctx, path), SystemError);
            // A case expected to throw has no document to count pages in.
            continue;
        }
        PdfTabInfo tab(mu.ctx, path);
        ASSERT_NE(tab.document, nullptr);
        EXPECT_EQ(fz_count_pages(mu.ctx, tab.document), 2);
    }
}

TEST(PdfTabInfo, OpensAPdfFromBytesThatNeedNotOutliveTheCall)
{
    PlainContext mu;
    std::string bytes = LirvoTest::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 40] >>"});
    // The span covers exactly the string's bytes, with no terminating NUL.
    PdfTabInfo tab(mu.ctx, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    bytes.assign(bytes.size(), 'x'); // the document reads its own copy
    EXPECT_EQ(tab.title, "unknown");
    ASSERT_EQ(fz_count_pages(mu.ctx, tab.document), 2);
    fz_page* page = fz_load_page(mu.ctx, tab.document, 1);
    const fz_rect bounds = fz_bound_page(mu.ctx, page);
    fz_drop_page(mu.ctx, page);
    // Page index 1 is the second page, whose MediaBox is 30 by 40; reading those bounds after the
    // bytes were overwritten shows the document kept its own copy.
    EXPECT_EQ(bounds.x1, 30);
    EXPECT_EQ(bounds.y1, 40);
}

TEST(PdfTabInfo, BytesMuPdfCannotOpenThrow)
{
    PlainContext mu;
    // The span deduced from the array includes the literal's terminating NUL, 34 bytes in all.
    const unsigned char notAPdf[] = "plain text, no PDF objects at all";
    EXPECT_THROW(PdfTabInfo(mu.ctx, std::span(notAPdf)), SystemError);
    // An empty span must throw as well rather than yield an empty document.
    EXPECT_THROW(PdfTabInfo(mu.ctx, std::span<const unsigned char>()), SystemError);
}
