/*
 * Follows a left press through its moves and release: press stores the global position, move hands
 * the drag over once the travel reaches the drag distance, and release tells apart a drag to call
 * off from a press that simply ends.
 */
#include "platform/PendingDrag.h"

#include <QApplication>
#include <QMouseEvent>

namespace Lirvo {

void PendingDrag::press(const QPointF& globalPosition)
{
    pressPosition_ = globalPosition;
    handedOver_ = false;
}

PendingDrag::Step PendingDrag::move(const QMouseEvent& event)
{
    if (!pressPosition_ || !(event.buttons() & Qt::LeftButton)) {
        pressPosition_.reset();
        return Step::NoPress;
    }
    // Manhattan travel; e.g. 4 + 3 = 7 against a distance of 10 keeps waiting.
    if ((event.globalPosition() - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return Step::Waiting;
    pressPosition_.reset();
    handedOver_ = true;
    return Step::Started;
}

PendingDrag::Release PendingDrag::release(const QMouseEvent& event)
{
    if (event.button() == Qt::LeftButton && handedOver_) {
        handedOver_ = false;
        return Release::CallOff;
    }
    if (!pressPosition_)
        return Release::NoPress;
    pressPosition_.reset();
    return Release::Dropped;
}

void PendingDrag::forget()
{
    pressPosition_.reset();
    handedOver_ = false;
}

} // namespace Lirvo
