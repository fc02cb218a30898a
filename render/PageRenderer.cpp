#include "render/PageRenderer.h"

#include "render/RenderGeometry.h"

#include <cmath>
#include <cstring>

#include <QtGlobal>

// Format_ARGB32_Premultiplied keeps a pixel as one 32-bit word; only on little-endian machines are
// its bytes B, G, R, A like the pixmap's.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

namespace Lirvo {

fz_pixmap* RenderPagePixmap(fz_context* context, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                            ScaleLevel level, int32_t rotation)
{
    fz_matrix matrix;
    fz_irect box;
    if (!TryComputeRenderGeometry(bounds, rotation, level, false, matrix, box))
        return nullptr;

    fz_page* volatile page = nullptr;
    fz_pixmap* volatile pixmap = nullptr;
    fz_device* volatile device = nullptr;
    volatile bool failed = false;
    fz_try(context) {
        page = fz_load_page(context, document, pageIndex);
        pixmap = fz_new_pixmap_with_bbox(context, fz_device_bgr(context), box, nullptr, 1);
        fz_clear_pixmap_with_value(context, pixmap, 255); // opaque white
        device = fz_new_draw_device(context, fz_identity, pixmap);
        fz_run_page(context, page, device, matrix, nullptr);
        fz_close_device(context, device);
    }
    fz_always(context) {
        fz_drop_device(context, device);
        fz_drop_page(context, page);
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed) {
        fz_drop_pixmap(context, pixmap);
        return nullptr;
    }
    return pixmap;
}

bool CopyPixelRows(const unsigned char* samples, ptrdiff_t stride, int width, int height, QImage& image)
{
    if (!samples || width <= 0 || height <= 0)
        return false;
    const ptrdiff_t rowBytes = ptrdiff_t(width) * 4;
    if (stride < rowBytes)
        return false;
    if (image.isNull() || image.depth() != 32 || image.width() < width || image.height() < height
        || image.bytesPerLine() < rowBytes)
        return false;
    const ptrdiff_t imageStride = image.bytesPerLine();
    unsigned char* destination = image.bits();
    if (!destination)
        return false;
    for (int row = 0; row < height; ++row)
        std::memcpy(destination + row * imageStride, samples + row * stride, size_t(rowBytes));
    return true;
}

QImage RenderPageToSoftwareBitmap(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                                  ScaleLevel level, int32_t rotation)
{
    // `clone` is dropped when this function returns, on every path.
    if (level < 1)
        return {};
    const double scale = LevelToScale(level);
    if (!std::isfinite(scale) || scale <= 0)
        return {};
    if (!clone)
        return {};
    fz_context* context = clone.get();

    fz_pixmap* pixmap = RenderPagePixmap(context, document, pageIndex, bounds, level, rotation);
    if (!pixmap)
        return {};

    QImage image;
    const int width = fz_pixmap_width(context, pixmap);
    const int height = fz_pixmap_height(context, pixmap);
    if (fz_pixmap_components(context, pixmap) == 4) {
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (!CopyPixelRows(fz_pixmap_samples(context, pixmap), fz_pixmap_stride(context, pixmap), width, height,
                           image))
            image = QImage();
    }
    fz_drop_pixmap(context, pixmap);
    return image;
}

} // namespace Lirvo
