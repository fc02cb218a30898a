#pragma once

namespace Lirvo {

// The zoom buttons' arithmetic. A button step multiplies or divides the zoom by 1.1 in single precision
// and stays within 0.5 to 3.0, so twelve steps in from 1 end exactly on 3 and eight out on 0.5. A
// gesture may leave the zoom outside that range; a button then never moves it further out, nor jumps
// it back to the bound.

// One step in: the zoom times 1.1, at most 3.0; the zoom unchanged when that is no increase.
float ZoomInStep(float zoom);

// One step out: the zoom divided by 1.1, at least 0.5; the zoom unchanged when that is no decrease.
float ZoomOutStep(float zoom);

struct ViewOffsets {
    double horizontal;
    double vertical;
};

// The scroll offsets at `newZoom` that keep the content point at the viewport's centre where it was at
// `zoom`. An offset that would not be positive (NaN included) is 0; there is no upper bound, the
// scroller clamps to its extent.
ViewOffsets OffsetsKeepingViewportCenter(double zoom, double viewportWidth, double viewportHeight,
                                         double horizontalOffset, double verticalOffset, double newZoom);

} // namespace Lirvo
