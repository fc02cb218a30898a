#include "platform/PendingDrag.h"

#include <QApplication>
#include <QMouseEvent>

namespace Lirvo {

void PendingDrag::press(const QPointF& globalPosition)
{
    pressPosition_ = globalPosition;
}

PendingDrag::Step PendingDrag::move(const QMouseEvent& event)
{
    if (!pressPosition_ || !(event.buttons() & Qt::LeftButton)) {
        pressPosition_.reset();
        return Step::NoPress;
    }
    if ((event.globalPosition() - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return Step::Waiting;
    pressPosition_.reset();
    return Step::Started;
}

void PendingDrag::forget()
{
    pressPosition_.reset();
}

} // namespace Lirvo
