#include "render/PageRenderer.h"

#include "render/MuPdfMemoryBudget.h"
#include "render/PageImagePool.h"
#include "render/RenderGeometry.h"

#include <QtGlobal>
#include <mupdf/pdf.h>

#include <atomic>
#include <cmath>
#include <cstring>

// Format_ARGB32_Premultiplied keeps a pixel as one 32-bit word; only on little-endian machines are
// its bytes B, G, R, A.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);

namespace Lirvo {

namespace {

// Loads a page; null when MuPDF raises an error.
fz_page* LoadPage(fz_context* context, fz_document* document, int32_t pageIndex)
{
    fz_page* volatile page = nullptr;
    fz_try(context) {
        page = fz_load_page(context, document, pageIndex);
    }
    fz_catch(context) {
        page = nullptr;
    }
    return page;
}

// Whether the render's owner asked it to stop (it may, from another thread, at any time).
bool IsAborted(fz_cookie* cookie)
{
    return cookie && std::atomic_ref(cookie->abort).load(std::memory_order_relaxed) != 0;
}

// Runs `page` through a draw device into `pixmap` (already cleared). The device is dropped on every
// path; page and pixmap stay the caller's. False when MuPDF raises an error, was refused memory it
// could not do without, or stopped at the cookie's abort (it then ends the page early, as if done).
bool DrawPage(fz_context* context, fz_page* page, const fz_matrix& matrix, fz_pixmap* pixmap, fz_cookie* cookie)
{
    const uint64_t refusedBefore = MuPdfMemoryBudget::RefusedRequestsOnThisThread();
    fz_device* volatile device = nullptr;
    volatile bool failed = false;
    fz_try(context) {
        device = fz_new_draw_device(context, fz_identity, pixmap);
        fz_run_page(context, page, device, matrix, cookie); // contents, annotations and widgets
        fz_close_device(context, device);
    }
    fz_always(context) {
        fz_drop_device(context, device);
    }
    fz_catch(context) {
        failed = true;
    }
    // MuPDF may leave out what it had no memory for and still finish the page.
    return !failed && MuPdfMemoryBudget::RefusedRequestsOnThisThread() == refusedBefore && !IsAborted(cookie);
}

// Whether MuPDF found blending on the page (transparency groups, soft masks, blend modes). Drawn
// into a B,G,R target, each such group of RGB content is converted on its way: those pages are
// cheaper drawn in R,G,B order and swapped afterwards. Pages of other document types say no.
bool PageUsesBlending(fz_context* context, fz_page* page)
{
    const pdf_page* const pdf = pdf_page_from_fz_page(context, page); // null for other types, raises nothing
    return pdf && pdf->transparency;
}

// A pixmap over `samples` (packed rows of the box's width), cleared to opaque white; null on error.
fz_pixmap* NewWhitePixmap(fz_context* context, fz_colorspace* colorspace, const fz_irect& box, unsigned char* samples)
{
    fz_pixmap* volatile pixmap = nullptr;
    volatile bool failed = false;
    fz_try(context) {
        pixmap = samples ? fz_new_pixmap_with_bbox_and_data(context, colorspace, box, nullptr, 1, samples)
                         : fz_new_pixmap_with_bbox(context, colorspace, box, nullptr, 1);
        fz_clear_pixmap_with_value(context, pixmap, 255);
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

// Loads the page and draws it over `image`, whose rows are the box's (CanHoldPixmapRows), cleared to
// white first. False when the page cannot be loaded or drawn whole (see DrawPage).
bool DrawPageInto(fz_context* context, fz_document* document, int32_t pageIndex, const fz_matrix& matrix,
                  const fz_irect& box, QImage& image, fz_cookie* cookie)
{
    if (IsAborted(cookie))
        return false;
    fz_page* const page = LoadPage(context, document, pageIndex);
    if (!page)
        return false;
    // The image's bytes are B, G, R, A: drawn in that order directly, or in R, G, B order and swapped.
    const bool swapAfter = PageUsesBlending(context, page);
    fz_pixmap* pixmap = NewWhitePixmap(context, swapAfter ? fz_device_rgb(context) : fz_device_bgr(context), box, image.bits());
    const bool drawn = pixmap && DrawPage(context, page, matrix, pixmap, cookie);
    fz_drop_pixmap(context, pixmap); // does not own the image's memory
    fz_drop_page(context, page);
    if (drawn && swapAfter)
        SwapRedAndBlue(image.bits(), image.bytesPerLine(), box.x1 - box.x0, box.y1 - box.y0);
    return drawn;
}

} // namespace

fz_pixmap* RenderPagePixmap(fz_context* context, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                            ScaleLevel level, int32_t rotation)
{
    fz_matrix matrix;
    fz_irect box;
    if (!TryComputeRenderGeometry(bounds, rotation, level, false, matrix, box))
        return nullptr;
    fz_page* const page = LoadPage(context, document, pageIndex);
    if (!page)
        return nullptr;
    fz_pixmap* pixmap = NewWhitePixmap(context, fz_device_bgr(context), box, nullptr);
    if (pixmap && !DrawPage(context, page, matrix, pixmap, nullptr)) {
        fz_drop_pixmap(context, pixmap);
        pixmap = nullptr;
    }
    fz_drop_page(context, page);
    return pixmap;
}

bool CanHoldPixmapRows(const QImage& image, int width, int height)
{
    return width > 0 && height > 0 && !image.isNull() && image.depth() == 32 && image.width() == width
        && image.height() == height && image.bytesPerLine() == qsizetype(width) * 4 && image.constBits() != nullptr;
}

void SwapRedAndBlue(unsigned char* rows, ptrdiff_t stride, int width, int height)
{
    // Four pixels at a time in a vector register: a pixel at a time took a third of a page's render.
    using FourPixels = uint32_t __attribute__((vector_size(16)));
    const auto swap = [](auto v) { return (v & 0xff00ff00u) | ((v & 0x000000ffu) << 16) | ((v >> 16) & 0x000000ffu); };
    for (int y = 0; y < height; ++y) {
        unsigned char* pixel = rows + y * stride;
        unsigned char* const end = pixel + ptrdiff_t(width) * 4;
        for (; end - pixel >= ptrdiff_t(sizeof(FourPixels)); pixel += sizeof(FourPixels)) {
            FourPixels v;
            std::memcpy(&v, pixel, sizeof v);
            v = swap(v);
            std::memcpy(pixel, &v, sizeof v);
        }
        for (; pixel < end; pixel += 4) {
            uint32_t v;
            std::memcpy(&v, pixel, 4);
            v = swap(v);
            std::memcpy(pixel, &v, 4);
        }
    }
}

QImage RenderPageToSoftwareBitmap(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                                  ScaleLevel level, int32_t rotation, fz_cookie* cookie)
{
    return RenderPageIntoImage(std::move(clone), document, pageIndex, bounds, level, rotation, cookie, QImage());
}

QImage RenderPageIntoImage(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                           ScaleLevel level, int32_t rotation, fz_cookie* cookie, QImage reuse)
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

    fz_matrix matrix;
    fz_irect box;
    if (!TryComputeRenderGeometry(bounds, rotation, level, false, matrix, box))
        return {};
    const int width = box.x1 - box.x0, height = box.y1 - box.y0;

    // A reused image is cleared to white like a new one; one shared with anybody else is left alone.
    // One that does not fit goes before the new one is made, so the two never take memory at once.
    const bool reusable = reuse.isDetached() && CanHoldPixmapRows(reuse, width, height)
        && reuse.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    if (!reusable)
        reuse = QImage();
    QImage image = reusable ? std::move(reuse) : QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!CanHoldPixmapRows(image, width, height))
        return {}; // allocation failed (or an unexpected row layout): write nothing

    MuPdfMemoryBudget* const budget = MuPdfMemoryBudget::Of(context);
    bool drawn = false, refusedBesideOthers = false;
    {
        const MuPdfMemoryBudget::Turn turn(budget, MuPdfMemoryBudget::TurnKind::Shared);
        drawn = DrawPageInto(context, document, pageIndex, matrix, box, image, cookie);
        refusedBesideOthers = !drawn && turn.refusedBesideOthers();
    }
    if (refusedBesideOthers && !IsAborted(cookie)) {
        const MuPdfMemoryBudget::Turn alone(budget, MuPdfMemoryBudget::TurnKind::Alone);
        drawn = DrawPageInto(context, document, pageIndex, matrix, box, image, cookie);
    }
    if (!drawn)
        return {};
    return image;
}

QImage RenderPageIntoPooledImage(MuPdfClone clone, fz_document* document, int32_t pageIndex, const fz_rect& bounds,
                                 ScaleLevel level, int32_t rotation, fz_cookie* cookie, PageImagePool& pool)
{
    fz_matrix matrix;
    fz_irect box;
    QImage image;
    if (level >= 1 && TryComputeRenderGeometry(bounds, rotation, level, false, matrix, box))
        image = pool.Take(box.x1 - box.x0, box.y1 - box.y0);
    return RenderPageIntoImage(std::move(clone), document, pageIndex, bounds, level, rotation, cookie, std::move(image));
}

} // namespace Lirvo
