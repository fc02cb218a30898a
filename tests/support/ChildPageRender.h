#pragma once

#include "MemoryLimitedChild.h"

#include <string>

namespace LirvoTest {

// How the first page of a file fared in a child, as its exit code.
enum ChildPageOutcome : int {
    PageRendered = 0,  // a bitmap with some pixel not white
    PageBlank = 1,     // a bitmap, all white
    PageFailed = 2,    // no bitmap
    FileNotOpened = 3, // the document did not open
    NoPageBounds = 4,  // its first page's bounds could not be read
    NoContext = 5,     // no MuPDF context
};

const char* OutcomeName(int exitCode);

// Opens `path`, reads its first page's bounds and renders that page at scale 1.0 through the
// viewer's bridge (a base context with the default budget, PdfTabInfo, LoadPageBounds,
// FindFittingScaleLevel, RenderPageToSoftwareBitmap).
ChildPageOutcome RenderFirstPage(const std::string& path);

// RenderFirstPage in a child under an address-space limit of 4 GiB and 300 s, its outcome the exit
// code. Not under AddressSanitizer (see RunUnderMemoryLimit).
LimitedChildResult RenderFirstPageInChild(const std::string& path);

} // namespace LirvoTest
