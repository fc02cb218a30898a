#include "platform/WindowEdgeResizer.h"

#include "platform/SystemMoveResizeCancel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace Lirvo {

namespace {

Qt::CursorShape CursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling = (edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

WindowEdgeResizer::WindowEdgeResizer(QWidget* window) : QObject(window), window_(window)
{
    qApp->installEventFilter(this);
}

WindowEdgeResizer::~WindowEdgeResizer()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

Qt::Edges WindowEdgeResizer::edgesAt(const QPoint& p) const
{
    Qt::Edges edges;
    if (!window_ || window_->isMaximized() || window_->isFullScreen())
        return edges;
    const QRect r = window_->rect();
    // A point beyond the window (an event a widget got by a grab) is near none of its edges.
    if (!r.contains(p))
        return edges;
    if (p.x() < BorderWidth)
        edges |= Qt::LeftEdge;
    if (p.x() >= r.width() - BorderWidth)
        edges |= Qt::RightEdge;
    if (p.y() < BorderWidth)
        edges |= Qt::TopEdge;
    if (p.y() >= r.height() - BorderWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowEdgeResizer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!window_ || !widget || widget->window() != window_)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress)
        return pressed(*mouse);
    if (type == QEvent::MouseButtonRelease)
        return released(*mouse);
    return moved(*mouse);
}

bool WindowEdgeResizer::pressed(const QMouseEvent& press)
{
    if (press.button() != Qt::LeftButton)
        return false;
    // A new left press: the button went up since any earlier drag, whether or not its release came here.
    drag_.forget();
    const Qt::Edges edges = edgesAt(window_->mapFromGlobal(press.globalPosition().toPoint()));
    if (!edges)
        return false;
    // The press belongs to the edge, not to the child under it, whether or not it grows into a resize.
    drag_.press(press.globalPosition());
    pressEdges_ = edges;
    return true;
}

bool WindowEdgeResizer::released(const QMouseEvent& release)
{
    switch (drag_.release(release)) {
    case PendingDrag::Release::NoPress:
        return false;
    case PendingDrag::Release::Dropped:
        return true;
    case PendingDrag::Release::CallOff:
        if (QWindow* handle = window_->windowHandle())
            CancelSystemMoveResize(*handle);
        emit resizeCancelled();
        return true;
    }
    return false;
}

bool WindowEdgeResizer::moved(const QMouseEvent& move)
{
    switch (drag_.move(move)) {
    case PendingDrag::Step::Waiting:
        return true;
    case PendingDrag::Step::Started:
        // The edges are those of the press: the pointer may already have left the window.
        emit resizeRequested(pressEdges_);
        if (QWindow* handle = window_->windowHandle())
            handle->startSystemResize(pressEdges_);
        return true;
    case PendingDrag::Step::NoPress:
        break;
    }
    if (move.buttons() != Qt::NoButton)
        return false;
    const Qt::Edges edges = edgesAt(window_->mapFromGlobal(move.globalPosition().toPoint()));
    if (edges) {
        window_->setCursor(CursorFor(edges));
        cursorSet_ = true;
    } else if (cursorSet_) {
        window_->unsetCursor();
        cursorSet_ = false;
    }
    return false;
}

} // namespace Lirvo
