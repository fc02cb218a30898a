#pragma once

// Small files that ask a viewer for far more memory than they take on disk, built by hand (RawPdf)
// so that every object says exactly what the test needs.

#include <cstddef>
#include <string>

namespace LirvoTest {

enum class HugeImageKind {
    Gray1Bit,              // black: MuPDF subsamples it while decoding
    Indexed1Bit,           // red through a palette: MuPDF decodes every index at full size first
    ProgressiveJpegHeader, // grey, a progressive JPEG whose header alone claims the size
};

enum class HugeImagePlacement {
    Page,       // drawn by the page's contents
    Type3Glyph, // drawn by the one glyph of a Type3 font, which MuPDF draws on when a glyph fails
};

// A 600 x 600 point page covered by one `side` x `side` pixel image with uniform samples: a
// 30000-pixel square takes about 110 KB (1-bit Flate) or 200 bytes (the JPEG header).
std::string HugeImagePdf(HugeImageKind kind, int side, HugeImagePlacement placement);

// A page whose contents show one text array of `count` numbers: a Flate stream of about 2 KB per
// million numbers that MuPDF parses into as many tiny objects.
std::string TinyObjectsPdf(size_t count);

// A 600 x 800 point page whose contents fill one path of `points` points zig-zagging across it: an
// ordinary plot of dense data, whose edges MuPDF's rasteriser keeps in a list it grows by doubling it.
std::string LongPathPdf(size_t points);

// One 100 x 100 point page under `levels` page tree nodes, each listing the next node twice: the
// root claims 2^levels pages in about 60 bytes a level.
std::string SharedNodesPdf(int levels);

} // namespace LirvoTest
