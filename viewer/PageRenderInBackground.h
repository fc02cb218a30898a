#pragma once

#include "platform/Task.h"
#include "render/MuPdfBaseContext.h"
#include "render/ScaleLevel.h"

#include <QImage>
#include <mupdf/fitz.h>

#include <cstdint>
#include <functional>

namespace Lirvo {

class CoroutineScope;
class PdfTabInfo;

// Renders one page on a worker thread; null when the page gives no bitmap. The viewer's is
// RenderPageToSoftwareBitmap; a test may wrap it to hold, fail or throw.
using PageRenderFunction = std::function<QImage(MuPdfClone clone, fz_document* document, int32_t pageIndex,
                                                const fz_rect& bounds, ScaleLevel level, int32_t rotation)>;

// Renders page `index` of `tab` with `render` on the pool of `scope` and comes back to the UI thread,
// where `image` receives the result. The clone is made before leaving, because cloning reads the base
// context, which only the UI thread may touch; the document is used under the tab's lock. An
// exception from `render` reaches the awaiting coroutine on the UI thread. The caller keeps `tab` and
// `image` alive until the task ends.
Task RenderPageInBackground(CoroutineScope& scope, fz_context* baseContext, PdfTabInfo& tab, int32_t index,
                            fz_rect bounds, ScaleLevel level, int32_t rotation, PageRenderFunction render,
                            QImage& image);

} // namespace Lirvo
