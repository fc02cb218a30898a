#include "platform/PageElement.h"

#include "platform/PageRepeater.h"

#include <algorithm>
#include <cmath>

namespace Lirvo {

void PageElement::setBitmap(Bitmap bitmap)
{
    if (bitmap == bitmap_)
        return;
    bitmap_ = std::move(bitmap);
    refresh();
}

void PageElement::setOpacity(double opacity)
{
    opacity = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    refresh();
}

void PageElement::refresh()
{
    if (repeater_)
        repeater_->elementChanged(this);
}

} // namespace Lirvo
