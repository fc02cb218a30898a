#include "viewer/PageRenderInBackground.h"

#include "platform/CoroutineScope.h"
#include "render/PdfTabInfo.h"

#include <exception>
#include <mutex>

namespace Lirvo {

Task RenderPageInBackground(CoroutineScope& scope, fz_context* baseContext, PdfTabInfo& tab, int32_t index,
                            fz_rect bounds, ScaleLevel level, int32_t rotation, PageRenderFunction render,
                            QImage& image)
{
    MuPdfClone clone = CloneContext(baseContext);
    fz_document* const document = tab.document;
    std::mutex& documentUse = tab.documentUse;
    const ScopeQueue queue = scope.queue();

    co_await resume_background(scope);
    QImage rendered;
    std::exception_ptr renderError;
    try {
        const std::lock_guard use(documentUse);
        rendered = render(std::move(clone), document, index, bounds, level, rotation);
    } catch (...) {
        renderError = std::current_exception();
    }
    co_await resume_foreground(queue);

    if (renderError)
        std::rethrow_exception(renderError);
    image = std::move(rendered);
}

} // namespace Lirvo
