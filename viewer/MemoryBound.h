#pragma once

#include "render/BitmapCache.h"
#include "render/JpegDecoderMemory.h"
#include "render/MuPdfMemoryBudget.h"
#include "render/PageImagePool.h"

#include <cstdint>

// The resident memory the viewer stays within on any file, as the sum of what each of its parts may
// hold: every pool of memory has its place here, and the parts that bound themselves use these values.
namespace Lirvo::MemoryBound {

inline constexpr int64_t MiB = int64_t(1) << 20;

// Page bitmaps, shown or kept around the view, packed or not; a print job's page images and encoding
// buffers borrow from this room (BitmapCacheLoan).
inline constexpr int64_t PageBitmaps = BitmapCache::kDefaultBudgetBytes;
// MuPDF's store and the working memory of the pages it draws (MuPdfMemoryBudget).
inline constexpr int64_t MuPdf = int64_t(MuPdfMemoryBudget::DefaultCap);
// The page being drawn, with the memory of bitmaps and large scaled copies let go kept to draw the next
// pages into.
inline constexpr int64_t PageBeingDrawn = int64_t(PageImagePool::DefaultCapBytes);
// The page view's scaled copies of the pages in view, with the memory of those gone kept for the next
// ones: several pages' worth at ordinary zooms. A copy larger than this (zoomed in) is drawn over the
// page bitmaps' memory: while its page is shown it is held beside the page's bitmap, no larger than
// it, as the screen's own image is; once it goes its memory counts in the room of the page being
// drawn.
inline constexpr int64_t ScaledCopies = 16 * MiB;
// libjpeg's buffers of a whole progressive image, outside MuPDF's allocator (LimitJpegDecoderMemory).
inline constexpr int64_t JpegDecoder = int64_t(JpegDecoderMemoryLimit);
// The program itself: Qt, widgets and fonts (about 60 MiB), the bitmap cache's packing buffer (at most
// 8 MiB), and what malloc's heaps keep of freed blocks below HeapMappedBlockBytes.
inline constexpr int64_t Program = 70 * MiB;

inline constexpr int64_t Total = PageBitmaps + MuPdf + PageBeingDrawn + ScaledCopies + JpegDecoder + Program;

} // namespace Lirvo::MemoryBound
