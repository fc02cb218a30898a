/*
 * Reads back a printed PDF: PrintedSheets renders each sheet through the program's own renderer,
 * and SheetImages runs each page through a bare MuPDF device that only notes the image it is asked
 * to draw.
 */
#include "PrintedPdf.h"

#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/RenderGeometry.h"

#include <QFile>

#include <cmath>

extern "C" {
#include <mupdf/pdf.h>
}

using namespace Lirvo;

namespace LirvoTest {

namespace {

// Its fz_device comes first, so the device pointer MuPDF passes can be cast back to the whole
// probe, which fz_new_device_of_size allocates.
struct ImageProbe {
    fz_device super;
    int width, height;
    double pixelsPerInch;
};

// Called for each image a page draws; each call overwrites the last, so the probe ends with the
// last image drawn.
void ProbeImage(fz_context*, fz_device* device, fz_image* image, fz_matrix ctm, float, fz_color_params)
{
    auto* const probe = reinterpret_cast<ImageProbe*>(device);
    probe->width = image->w;
    probe->height = image->h;
    // The image's unit square is drawn onto the sheet through ctm.
    probe->pixelsPerInch = image->w / (std::hypot(ctm.a, ctm.b) / 72);
}

} // namespace

std::vector<QImage> PrintedSheets(const QString& path)
{
    std::vector<QImage> sheets;
    MuPdfBaseContext mu;
    PdfTabInfo printed(mu.context(), QFile::encodeName(path).toStdString());
    const std::optional<int32_t> count = CountPages(mu.context(), printed.document);
    if (!count)
        return sheets;
    const std::optional<std::vector<fz_rect>> bounds = LoadPageBounds(mu.context(), printed.document, *count);
    // Without bounds the loop does not run and no sheets come back.
    for (int32_t i = 0; bounds && i < *count; ++i) {
        const fz_rect& box = (*bounds)[size_t(i)];
        sheets.push_back(RenderPageToSoftwareBitmap(CloneContext(mu.context()), printed.document, i, box,
                                                    FindFittingScaleLevel(box, 0, 0.5), 0));
    }
    return sheets;
}

std::vector<QColor> SheetCentres(const QString& path)
{
    std::vector<QColor> centres;
    for (const QImage& sheet : PrintedSheets(path))
        centres.push_back(sheet.isNull() ? QColor() : sheet.pixelColor(sheet.width() / 2, sheet.height() / 2));
    return centres;
}

std::vector<SheetImage> SheetImages(const QString& path)
{
    std::vector<SheetImage> sheets;
    MuPdfBaseContext mu;
    fz_context* ctx = mu.context();
    pdf_document* volatile document = nullptr; // assigned inside fz_try, read in fz_always after a jump
    fz_try(ctx) {
        document = pdf_open_document(ctx, QFile::encodeName(path).constData());
        for (int i = 0; i < pdf_count_pages(ctx, document); ++i) {
            SheetImage sheet;
            // pdf_to_num gives 0 when the page has no image named Im.
            sheet.object = pdf_to_num(ctx, pdf_dict_getp(ctx, pdf_lookup_page_obj(ctx, document, i),
                                                         "Resources/XObject/Im"));
            fz_page* page = fz_load_page(ctx, &document->super, i);
            auto* probe = reinterpret_cast<ImageProbe*>(fz_new_device_of_size(ctx, sizeof(ImageProbe)));
            probe->super.fill_image = ProbeImage;
            probe->width = probe->height = 0;
            probe->pixelsPerInch = 0;
            // Run with the identity matrix, so ctm is in the sheet's own points.
            fz_run_page(ctx, page, &probe->super, fz_identity, nullptr);
            fz_close_device(ctx, &probe->super);
            sheet.pixels = QSize(probe->width, probe->height);
            sheet.pixelsPerInch = probe->pixelsPerInch;
            fz_drop_device(ctx, &probe->super);
            fz_drop_page(ctx, page);
            sheets.push_back(sheet);
        }
    }
    fz_always(ctx) pdf_drop_document(ctx, document);
    // Any MuPDF error empties the list, so a caller never sees only part of the sheets.
    fz_catch(ctx) sheets.clear();
    return sheets;
}

} // namespace LirvoTest
