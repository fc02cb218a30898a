#pragma once

#include <cstddef>

namespace Lirvo {

// What libjpeg may allocate for one decoder's whole-image buffers: 32 MB, the share of the viewer's
// memory bound left for it (see MuPdfMemoryBudget::DefaultCap).
inline constexpr size_t JpegDecoderMemoryLimit = 32000000;

// MuPDF decodes JPEG images with the system's libjpeg, which allocates through its own malloc,
// outside MuPdfMemoryBudget. A progressive JPEG needs buffers for the whole image at full size (2
// bytes a sample) however small it is drawn: a 200-byte header claiming 30000 x 30000 pixels took
// 1.7 GB. libjpeg reads its limit for those buffers from JPEGMEM each time a decoder is created;
// past the limit the image fails to decode and MuPDF draws it as truncated data.
//
// Sets JPEGMEM for the whole process, once. Call it before any thread decodes a JPEG: the first
// MuPdfBaseContext does, on the UI thread, before any render starts.
void LimitJpegDecoderMemory();

} // namespace Lirvo
