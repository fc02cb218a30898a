#pragma once

#include <QImage>

namespace Lirvo {

// Draws `source` reduced to the size of `target` straight into `target`'s memory, so that the caller
// chooses where that memory comes from; no other image of either size is made. Every target pixel is
// the mean of the source area it covers, with the source pixels cut by the area's edges counted by
// the part inside it: a box filter, as QImage::scaled's smooth transformation reduces. Every source
// pixel counts, where sampling between pixels (bilinear) skips whole rows and columns once an image is
// reduced more than twice, and thin lines and text break up.
//
// The means are of premultiplied pixels: `source` in Format_ARGB32_Premultiplied or Format_RGB32 (whose
// fourth byte is 0xFF), `target` in Format_ARGB32_Premultiplied, neither null, and the target neither
// wider nor higher than the source. False, and the target left as it was, for anything else.
//
// Threading: any thread; a large image is shared out in bands of rows with Qt's global thread pool, as
// QImage::scaled does, and the call returns once all is drawn. It never waits for a helper that has
// not started, so a busy pool only makes it slower. Nobody may write to either image meanwhile.
bool ScaleDownInto(const QImage& source, QImage& target);

} // namespace Lirvo
