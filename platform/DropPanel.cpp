/*
 * Forwards each drag event to signals, and the connected handlers decide what to do with it.
 */
#include "platform/DropPanel.h"

#include <QDragEnterEvent>

namespace Lirvo {

DropPanel::DropPanel(QWidget* parent) : QFrame(parent)
{
    setAcceptDrops(true);
}

void DropPanel::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignored by default, so the drag is refused unless a dragOver handler accepts it.
    event->ignore();
    emit dragOver(event);
}

void DropPanel::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
    emit dragOver(event);
}

void DropPanel::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
    emit dragLeave();
}

void DropPanel::dropEvent(QDropEvent* event)
{
    // Accepting or ignoring the drop is left to the dropped handler.
    emit dropped(event);
}

} // namespace Lirvo
