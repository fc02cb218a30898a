#pragma once

#include "platform/Task.h"
#include "viewer/PageRenderInBackground.h"

#include <functional>
#include <memory>

namespace Lirvo {

class BitmapCache;
class CoroutineScope;
class PdfTabInfo;
class RenderViewState;

// The only producer of page bitmaps. Each start asks for render passes over the shown tab: a pass plans
// the wanted pages, releases bitmaps outside the keep range, protects the wanted ones in the cache, and
// serves the requests in order, from the cache where it can, otherwise by rendering one page at a time
// on a worker. A start while a pass runs only asks for one more pass, which plans afresh.
//
// Results are checked on their return to the UI thread: a closed window, a changed generation or a
// vanished page drop the result; a changed rotation or wanted level store it in the cache but end the
// pass, and a new one follows at once. A render whose result would be dropped is stopped early: its
// tab's generation advancing or the scope closing aborts it in MuPDF, and its page is not marked
// failed. An error inside a pass stops the pump until the next start.
//
// Pages are drawn over the memory of bitmaps the cache has let go or packed (its image pool): far
// jumps and scrolling render page after page of one size while the cache lets others go.
//
// UI thread only; the render itself runs on the scope's pool with a clone made here.
class RenderPump {
public:
    using RenderFunction = PageRenderFunction;
    using ShownTabFunction = std::function<std::shared_ptr<PdfTabInfo>()>;
    using BaseContextFunction = std::function<fz_context*()>;

    RenderPump(RenderViewState& view, BitmapCache& cache, CoroutineScope& scope, ShownTabFunction shownTab,
               BaseContextFunction baseContext);

    RenderPump(const RenderPump&) = delete;
    RenderPump& operator=(const RenderPump&) = delete;

    // Starts the pump or, while it runs, asks for another pass. Never waits.
    void RenderPagesAsync();

    void setRenderFunction(RenderFunction function) { render = std::move(function); }
    const RenderFunction& renderFunction() const { return render; }

    bool isRunning() const { return isRenderPumpRunning; }

private:
    Task RunPasses();

    RenderViewState& view;
    BitmapCache& bitmapCache;
    CoroutineScope& scope;
    ShownTabFunction shownTab;
    BaseContextFunction baseContext;
    RenderFunction render;
    bool isRenderPumpRunning = false;
    bool isRerenderRequested = false;
};

} // namespace Lirvo
