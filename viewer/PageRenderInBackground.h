#pragma once

#include "platform/Task.h"
#include "render/MuPdfBaseContext.h"
#include "render/ScaleLevel.h"

#include <QImage>
#include <mupdf/fitz.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

namespace Lirvo {

class CoroutineScope;
class PdfTabInfo;

// Renders one page on a worker thread; null when the page gives no bitmap or the render was stopped
// through `cookie`. The viewer's is RenderPageIntoPooledImage; a test may wrap it to hold, fail or
// throw.
using PageRenderFunction = std::function<QImage(MuPdfClone clone, fz_document* document, int32_t pageIndex,
                                                const fz_rect& bounds, ScaleLevel level, int32_t rotation,
                                                fz_cookie* cookie)>;

// Renders page `index` of `tab` with `render` on the pool of `scope` and comes back to the UI thread,
// where `image` receives the result. The clone is made before leaving, because cloning reads the base
// context, which only the UI thread may touch; the document is used under the tab's lock. An
// exception from `render` reaches the awaiting coroutine on the UI thread.
//
// The task holds `tab` until it ends, so the document and its lock outlive the worker's use of them
// whoever else lets go of the tab; it lets go on the UI thread. The caller keeps `image` alive.
//
// Once the render is no longer wanted, the scope closing or `unwanted` stopping, MuPDF is told to
// abort: the render ends early, or does not start if it still waits for the document, and `image`
// stays null.
Task RenderPageInBackground(CoroutineScope& scope, fz_context* baseContext, std::shared_ptr<PdfTabInfo> tab,
                            int32_t index, fz_rect bounds, ScaleLevel level, int32_t rotation,
                            PageRenderFunction render, QImage& image, std::stop_token unwanted = {});

} // namespace Lirvo
