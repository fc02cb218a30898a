#include "platform/TitleBarArea.h"

#include <QMouseEvent>
#include <QWindow>

namespace Lirvo {

TitleBarArea::TitleBarArea(QWidget* parent) : QFrame(parent) {}

void TitleBarArea::mousePressEvent(QMouseEvent* event)
{
    QWindow* handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TitleBarArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
    QWidget* top = window();
    top->isMaximized() ? top->showNormal() : top->showMaximized();
    event->accept();
}

} // namespace Lirvo
