#pragma once

#include <cstdint>

namespace Lirvo {

// The rows of the page strip as navigation counts them: one page a row, or two in two-page mode.
// Offsets are a share of the scrollable height, as if every row had the same height.
struct PageRows {
    int32_t pageCount = 0;
    bool twoPageMode = false;

    int32_t divisor() const { return twoPageMode ? 2 : 1; }
    int32_t count() const { return (pageCount + (twoPageMode ? 1 : 0)) / divisor(); }
    // The row of a 1-based page, from 0.
    int32_t rowOf(int32_t page) const { return (page - 1) / divisor(); }
    // Offset of a row; 0 when there is at most one row.
    double offsetOf(int32_t row, double scrollableHeight) const
    {
        const int32_t rows = count();
        return rows > 1 ? scrollableHeight * double(row) / double(rows - 1) : 0.0;
    }
};

} // namespace Lirvo
