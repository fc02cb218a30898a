#include "platform/TitleBarArea.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWindow>

namespace Lirvo {

namespace {

void ToggleMaximized(QWidget& window)
{
    window.isMaximized() ? window.showNormal() : window.showMaximized();
}

} // namespace

TitleBarArea::TitleBarArea(QWidget* parent) : QFrame(parent) {}

void TitleBarArea::mousePressEvent(QMouseEvent* event)
{
    QWindow* handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle) {
        emit moveRequested();
        if (handle->startSystemMove()) {
            event->accept();
            return;
        }
    }
    QFrame::mousePressEvent(event);
}

void TitleBarArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
    ToggleMaximized(*window());
    event->accept();
}

void ConnectWindowButtons(QAbstractButton* minimize, QAbstractButton* maximize, QAbstractButton* close)
{
    if (minimize)
        QObject::connect(minimize, &QAbstractButton::clicked, minimize, [minimize] { minimize->window()->showMinimized(); });
    if (maximize)
        QObject::connect(maximize, &QAbstractButton::clicked, maximize, [maximize] { ToggleMaximized(*maximize->window()); });
    if (close)
        QObject::connect(close, &QAbstractButton::clicked, close, [close] { close->window()->close(); });
}

} // namespace Lirvo
