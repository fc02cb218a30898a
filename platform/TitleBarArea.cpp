/*
 * Turns left-button presses on the area into window-manager moves. A press records its start in a
 * PendingDrag, moves ask it whether a drag has begun and then start a system move, a release may
 * call that move off, and a double-click toggles the maximised state. Other buttons go on to
 * QFrame.
 */
#include "platform/TitleBarArea.h"

#include "platform/SystemMoveResizeCancel.h"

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
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    drag_.press(event->globalPosition());
    event->accept();
}

void TitleBarArea::mouseMoveEvent(QMouseEvent* event)
{
    // NoPress means no left press is pending, so the event goes on to QFrame as an ordinary move.
    switch (drag_.move(*event)) {
    case PendingDrag::Step::NoPress:
        QFrame::mouseMoveEvent(event);
        return;
    case PendingDrag::Step::Waiting:
        return;
    case PendingDrag::Step::Started:
        emit moveRequested();
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
        return;
    }
}

void TitleBarArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (drag_.release(*event) == PendingDrag::Release::CallOff) {
        if (QWindow* handle = window()->windowHandle())
            CancelSystemMoveResize(*handle);
        emit moveCancelled();
    }
    QFrame::mouseReleaseEvent(event);
}

void TitleBarArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The pending press is dropped for any button, so the double-click's own press cannot go on to
    // start a move.
    drag_.forget();
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
    ToggleMaximized(*window());
    event->accept();
}

void ConnectWindowButtons(QAbstractButton* minimize, QAbstractButton* maximize, QAbstractButton* close)
{
    // Each lambda looks up the button's window at click time, so a button that is moved into
    // another window acts on that window.
    if (minimize)
        QObject::connect(minimize, &QAbstractButton::clicked, minimize, [minimize] { minimize->window()->showMinimized(); });
    if (maximize)
        QObject::connect(maximize, &QAbstractButton::clicked, maximize, [maximize] { ToggleMaximized(*maximize->window()); });
    if (close)
        QObject::connect(close, &QAbstractButton::clicked, close, [close] { close->window()->close(); });
}

} // namespace Lirvo
