#pragma once

#include "render/ScaleLevel.h"

#include <cstdint>
#include <memory>

namespace Lirvo {

class PdfTabInfo;

// The record of one render the pump has launched. Complete() clears the page's in-flight mark unless
// a newer render of that page (another generation, level or rotation) has taken it over since; it runs
// once per launch whatever the outcome, and later calls do nothing. The scope holds the tab alive
// until then. Destroying an active scope completes it. UI thread only (it writes the page record and
// may drop the last reference to the tab).
class RenderStatsScope {
public:
    RenderStatsScope() = default;
    ~RenderStatsScope();
    RenderStatsScope(const RenderStatsScope&) = delete;
    RenderStatsScope& operator=(const RenderStatsScope&) = delete;

    // Starts the record of a render of page `pageIndex` (rotation 0..359), completing any earlier one.
    void Activate(std::shared_ptr<PdfTabInfo> tab, int32_t pageIndex, int64_t generation, ScaleLevel level,
                  int32_t rotation);
    void Complete();

    bool isActive() const { return active; }
    int32_t pageIndex() const { return page; }

private:
    std::shared_ptr<PdfTabInfo> tab;
    int32_t page = -1;
    int64_t generation = 0;
    ScaleLevel level = 0;
    int32_t rotation = 0;
    bool active = false;
};

} // namespace Lirvo
