/*
 * Cuts the area widget's rectangle out of the cover's mask, and recomputes that hole whenever
 * either widget moves or resizes.
 */
#include "platform/UncoveredArea.h"

#include <QEvent>
#include <QRegion>
#include <QWidget>

namespace Lirvo {

UncoveredArea::UncoveredArea(QWidget& cover, QWidget& area) : QObject(&cover), cover_(cover), area_(area)
{
    cover.installEventFilter(this);
    area.installEventFilter(this);
    updateMask();
}

bool UncoveredArea::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        updateMask();
    return QObject::eventFilter(watched, event);
}

void UncoveredArea::updateMask()
{
    QWidget* const window = cover_.window();
    // Maps the area's origin into window coordinates and then into the cover's own, so the hole
    // lines up even when the two widgets have different parents.
    const QRect hole(cover_.mapFrom(window, area_.mapTo(window, QPoint(0, 0))), area_.size());
    cover_.setMask(QRegion(cover_.rect()).subtracted(QRegion(hole)));
}

} // namespace Lirvo
