#pragma once

#include <QImage>
#include <memory>

namespace Lirvo {

// A rendered page as the UI shows it. Shared: a page record and the bitmap cache may hold the same one.
// Created and released on the UI thread only.
using DisplayBitmap = std::shared_ptr<const QImage>;

} // namespace Lirvo
