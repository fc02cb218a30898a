/*
 * Filters resize and move events of both widgets. After each one it recomputes where above's
 * bottom edge falls in cover's coordinates, then sets cover's top margin and mask from that value.
 */
#include "platform/CoverBelow.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace Lirvo {

CoverBelow::CoverBelow(QWidget& cover, QWidget& above) : QObject(&cover), cover_(cover), above_(above)
{
    cover.installEventFilter(this);
    above.installEventFilter(this);
    update();
}

bool CoverBelow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        update();
    return QObject::eventFilter(watched, event);
}

void CoverBelow::update()
{
    QWidget* const window = cover_.window();
    // Maps above's bottom-left corner into window coordinates, then into cover's; its y is the
    // edge.
    const int edge = cover_.mapFrom(window, above_.mapTo(window, QPoint(0, above_.height()))).y();
    // If the edge lies above cover, top is 0 and the whole cover shows; if it lies below, top is
    // the height and the mask is empty.
    const int top = std::clamp(edge, 0, cover_.height());
    cover_.setContentsMargins(0, top, 0, 0);
    cover_.setMask(QRegion(0, top, cover_.width(), cover_.height() - top));
}

} // namespace Lirvo
