/*
 * Builds a PDF of solid-coloured pages in which one page is swapped for a page from a second PDF
 * whose image is too large to render, using MuPDF to splice the two and save the result, then
 * removes both intermediate files.
 */
#include "FailingPagePdf.h"

#include "HostilePdfs.h"
#include "PdfFixtures.h"
#include "WindowProbe.h"
#include "render/MuPdfBaseContext.h"

#include <QFile>

extern "C" {
#include <mupdf/pdf.h>
}

#include <gtest/gtest.h>

namespace LirvoTest {

void WritePagesWithFailingPdf(const QString& path, const std::vector<QColor>& colours, int failing)
{
    const QString solid = path + QStringLiteral(".solid.pdf"), huge = path + QStringLiteral(".huge.pdf");
    WritePagesPdf(QFile::encodeName(solid).toStdString(), colours, {0, 0, 300, 400});
    WriteBytes(QFile::encodeName(huge).toStdString(),
               HugeImagePdf(HugeImageKind::Indexed1Bit, 20000, HugeImagePlacement::Page));
    Lirvo::MuPdfBaseContext mu;
    fz_context* ctx = mu.context();
    // These are volatile because fz_try is built on setjmp, and their values are changed inside
    // the try and read after a possible jump.
    pdf_document* volatile target = nullptr;
    pdf_document* volatile source = nullptr;
    volatile bool failed = false;
    fz_try(ctx) {
        target = pdf_open_document(ctx, QFile::encodeName(solid).constData());
        source = pdf_open_document(ctx, QFile::encodeName(huge).constData());
        // Deleting the page and then grafting at the same index puts the hostile page exactly
        // where the solid one was.
        pdf_delete_page(ctx, target, failing);
        pdf_graft_page(ctx, target, failing, source, 0);
        pdf_save_document(ctx, target, QFile::encodeName(path).constData(), nullptr);
    }
    fz_always(ctx) {
        pdf_drop_document(ctx, source);
        pdf_drop_document(ctx, target);
    }
    fz_catch(ctx) {
        failed = true;
    }
    // The intermediate files are removed before the assertion, so they are gone even when writing
    // the fixture failed.
    QFile::remove(solid);
    QFile::remove(huge);
    ASSERT_FALSE(failed) << "the fixture is written";
}

} // namespace LirvoTest
