#pragma once

#include <vector>

namespace Lirvo {

// Sizes and rectangles of the page layout, in device-independent units (DIP), single precision.
struct LayoutSize {
    float Width = 0.0f;
    float Height = 0.0f;
};

struct LayoutRect {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
};

// One rectangle per page, entry i for page index i. X is measured from the left edge of the layout
// width (and may be negative); Y from the top of the first row.
using PageRects = std::vector<LayoutRect>;

} // namespace Lirvo
