/*
 * Draws a page with MuPDF's own draw device at the geometry the viewer's render computes, and
 * counts the pixels where a viewer bitmap differs from that drawing. ReferenceRgbaDrawing makes
 * the reference from the same TryComputeRenderGeometry call as the viewer.
 * PixelsDifferingFromReference then compares it channel by channel, with red and blue swapped.
 */
#include "ReferenceDrawing.h"

#include "render/RenderGeometry.h"

#include <cstring>

namespace LirvoTest {

std::optional<QImage> ReferenceRgbaDrawing(fz_context* context, fz_document* document, int32_t pageIndex,
                                           const fz_rect& bounds, Lirvo::ScaleLevel level, int32_t rotation)
{
    fz_matrix matrix;
    fz_irect box;
    // When the viewer's geometry rejects these inputs, there is nothing to draw.
    if (!Lirvo::TryComputeRenderGeometry(bounds, rotation, level, false, matrix, box))
        return std::nullopt;
    // These are volatile so values set inside fz_try survive MuPDF's longjmp into fz_always. They
    // start null so the drops are harmless after an early failure.
    fz_page* volatile page = nullptr;
    fz_pixmap* volatile pixmap = nullptr;
    fz_device* volatile device = nullptr;
    QImage reference;
    fz_try(context) {
        page = fz_load_page(context, document, pageIndex);
        pixmap = fz_new_pixmap_with_bbox(context, fz_device_rgb(context), box, nullptr, 1);
        // Sets every byte to 255, alpha included, so the page lands on opaque white.
        fz_clear_pixmap_with_value(context, pixmap, 255);
        device = fz_new_draw_device(context, fz_identity, pixmap);
        fz_run_page(context, page, device, matrix, nullptr);
        fz_close_device(context, device);
        const int width = fz_pixmap_width(context, pixmap), height = fz_pixmap_height(context, pixmap);
        reference = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
        // Rows are copied one at a time because the pixmap stride and the QImage line length may
        // differ. A 400-pixel row moves 1600 bytes.
        for (int y = 0; y < height; ++y)
            std::memcpy(reference.scanLine(y), fz_pixmap_samples(context, pixmap) + ptrdiff_t(y) * fz_pixmap_stride(context, pixmap),
                        size_t(width) * 4);
    }
    fz_always(context) {
        fz_drop_device(context, device);
        fz_drop_pixmap(context, pixmap);
        fz_drop_page(context, page);
    }
    fz_catch(context) {
        return std::nullopt;
    }
    return reference;
}

int64_t PixelsDifferingFromReference(const QImage& bitmap, const QImage& reference)
{
    if (bitmap.size() != reference.size())
        return -1;
    int64_t differing = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
        const unsigned char* ours = bitmap.constScanLine(y);
        const unsigned char* theirs = reference.constScanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, ours += 4, theirs += 4)
            differing += ours[0] != theirs[2] || ours[1] != theirs[1] || ours[2] != theirs[0] || ours[3] != theirs[3];
    }
    return differing;
}

} // namespace LirvoTest
