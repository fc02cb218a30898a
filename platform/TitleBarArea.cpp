#include "platform/TitleBarArea.h"

#include <QAbstractButton>
#include <QApplication>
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
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    // The move waits until the pointer travels with the button held: a move asked for on the press
    // outlives a release that comes before the window manager takes the pointer (a quick tap), and
    // the window would then follow the released pointer.
    pressPosition_ = event->globalPosition();
    event->accept();
}

void TitleBarArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPosition_ || !(event->buttons() & Qt::LeftButton)) {
        pressPosition_.reset();
        QFrame::mouseMoveEvent(event);
        return;
    }
    if ((event->globalPosition() - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return;
    pressPosition_.reset();
    emit moveRequested();
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
}

void TitleBarArea::mouseReleaseEvent(QMouseEvent* event)
{
    pressPosition_.reset();
    QFrame::mouseReleaseEvent(event);
}

void TitleBarArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressPosition_.reset();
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
