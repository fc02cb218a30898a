#include "viewer/PageRenderInBackground.h"

#include "platform/CoroutineScope.h"
#include "render/PdfTabInfo.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace Lirvo {

Task RenderPageInBackground(CoroutineScope& scope, fz_context* baseContext, std::shared_ptr<PdfTabInfo> tab,
                            int32_t index, fz_rect bounds, ScaleLevel level, int32_t rotation,
                            PageRenderFunction render, QImage& image, std::stop_token unwanted)
{
    MuPdfClone clone = CloneContext(baseContext);
    const ScopeQueue queue = scope.queue();
    // The worker reads the cookie while MuPDF draws; the callbacks set it on the UI thread, and are
    // gone before the frame and its cookie are (both die here, on the UI thread).
    fz_cookie cookie{};
    const auto stop = [&cookie] { std::atomic_ref(cookie.abort).store(1, std::memory_order_relaxed); };
    const std::stop_callback onClose(scope.stopToken(), stop);
    const std::stop_callback onUnwanted(std::move(unwanted), stop);

    co_await resume_background(scope);
    QImage rendered;
    std::exception_ptr renderError;
    try {
        const std::lock_guard use(tab->documentUse);
        rendered = render(std::move(clone), tab->document, index, bounds, level, rotation, &cookie);
    } catch (...) {
        renderError = std::current_exception();
    }
    co_await resume_foreground(queue);

    if (renderError)
        std::rethrow_exception(renderError);
    image = std::move(rendered);
}

} // namespace Lirvo
