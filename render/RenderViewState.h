#pragma once

#include <cstdint>
#include <optional>

namespace Lirvo {

class PdfPageLayout;
class PdfTabInfo;

// What the render plan and the page-bitmap operations need of the window and its page view. The
// window implements it over its page scroller, repeater, layout and tab strip; every read is made
// afresh at each call. UI thread only. A failing platform read may throw; the error goes to the
// caller of the operation that made it.
class RenderViewState {
public:
    virtual ~RenderViewState() = default;

    // The page scroller: live zoom factor, vertical offset and viewport height (scroller units).
    virtual float ZoomFactor() const = 0;
    virtual double VerticalOffset() const = 0;
    virtual double ViewportHeight() const = 0;
    // The Y offset of the page strip inside the scroller's content, in DIP.
    virtual float RepeaterOffsetY() const = 0;

    // The page layout, whose rectangles describe its last pass.
    virtual const PdfPageLayout& PageLayout() const = 0;
    // The rotation (0..359) the page sizes now in the layout were built with.
    virtual int32_t LayoutRotation() const = 0;

    // Whether `tab` is the very tab of the selected tab item.
    virtual bool IsShownTab(const PdfTabInfo& tab) const = 0;
    virtual bool IsClosing() const = 0;

    // The display's rasterization scale as the platform reports it (device pixels per DIP), or
    // nothing when the view is in no window. Use GetRasterizationScale for a usable value.
    virtual std::optional<double> RasterizationScale() const = 0;

    // Makes the realised element of page `index`, if there is one, show the page's current record.
    virtual void RefreshPageElement(int32_t index) = 0;
};

// Whether a reported rasterization scale can be rendered for: finite and above 0. A platform may
// report a broken ratio while a screen comes or goes.
bool IsUsableRasterizationScale(double scale);

// The display's rasterization scale, read afresh: 1.0 without a window, or when the reported value is
// NaN, infinite, zero or negative.
double GetRasterizationScale(const RenderViewState& view);

} // namespace Lirvo
