#pragma once

#include "render/DisplayBitmap.h"

#include <mupdf/fitz.h>
#include <cstdint>

namespace Lirvo {

enum class PageRenderState : int32_t {
    Rendered = 0,    // the record holds a bitmap and the page shows it
    NotRendered = 1, // placeholder; the state of every new record
    Rendering = 2,   // a render runs and the record holds no bitmap yet
    Failed = 3,      // the last render produced no bitmap while the record held none
};

// One page of a document tab. Built by the page-geometry load; changed on the UI thread only.
struct PageRecord {
    fz_rect bounds{};
    PageRenderState state = PageRenderState::NotRendered;
    DisplayBitmap bitmap;
    bool hasBitmap = false;
    int64_t bitmapGeneration = 0;
    int32_t bitmapScaleLevel = 0;
    bool renderInFlight = false;
    int64_t inFlightGeneration = 0;
    int32_t inFlightScaleLevel = 0;
    int32_t inFlightRotation = 0;
};

} // namespace Lirvo
