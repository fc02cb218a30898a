#pragma once

#include <QString>

namespace LirvoBench {

// How the scans are kept: by default a baseline JPEG of quality 90, lying on its side and turned
// upright by /Rotate 90, as a scanner fed sideways leaves it.
struct ScanStyle {
    int quality = 90;
    bool progressive = false; // decoded through buffers of the whole image, not row by row
    bool sideways = true;
};

// Writes a PDF of `pages` scanned pages at `path`: each an A4 sheet scanned at 300 dpi (2480 x 3508
// pixels in a JPEG: grey paper with the scanner's noise and lines of dark strokes). Such a page packs
// badly and decodes into a large image, the heaviest ordinary page for the viewer's memory. False when
// the file cannot be written.
//
// The file is written by a child process, so that none of the writer's memory counts in the caller's
// peak or stays in its heap. Call it before the caller starts any thread.
bool WriteScannedDocument(const QString& path, int pages, const ScanStyle& style = {});

} // namespace LirvoBench
