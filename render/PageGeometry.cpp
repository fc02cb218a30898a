#include "render/PageGeometry.h"

#include <algorithm>

namespace Lirvo {

namespace {

// A page count comes from the file (a page tree's /Count may lie), so the list reserves at most
// this much up front and grows only with pages that really load.
constexpr int32_t MaxReservedPages = 65536;

bool BoundPage(fz_context* context, fz_document* document, int32_t index, fz_rect& bounds)
{
    // `bounds` is the caller's memory, so writing it inside the try frame survives a longjmp.
    fz_page* volatile page = nullptr;
    volatile bool failed = false;
    fz_try(context) {
        page = fz_load_page(context, document, index);
        bounds = fz_bound_page(context, page);
    }
    fz_always(context) {
        fz_drop_page(context, page);
    }
    fz_catch(context) {
        failed = true;
    }
    return !failed;
}

} // namespace

std::optional<int32_t> CountPages(fz_context* context, fz_document* document)
{
    volatile int32_t count = 0;
    volatile bool failed = false;
    fz_try(context) {
        count = fz_count_pages(context, document);
    }
    fz_catch(context) {
        failed = true;
    }
    if (failed || count < 0)
        return std::nullopt;
    return int32_t(count);
}

std::optional<std::vector<fz_rect>> LoadPageBounds(fz_context* context, fz_document* document, int32_t count)
{
    std::vector<fz_rect> bounds;
    if (count <= 0)
        return bounds;
    bounds.reserve(std::min(count, MaxReservedPages));
    for (int32_t i = 0; i < count; ++i) {
        fz_rect rect;
        if (!BoundPage(context, document, i, rect))
            return std::nullopt;
        bounds.push_back(rect);
    }
    return bounds;
}

} // namespace Lirvo
