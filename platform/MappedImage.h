#pragma once

#include <QImage>
#include <QSize>

namespace Lirvo {

// An image of `size` in `format` with packed rows over memory mapped apart from malloc's heaps
// (MapBlock), given back to the system when its last copy goes. A copy of a page bitmap takes tens of
// MiB; from malloc, the memory of one let go would stay in the heap of the thread that made it. Its
// pixels are not cleared. Null when a side is not positive or nothing can be mapped.
QImage MappedImage(QSize size, QImage::Format format);

} // namespace Lirvo
