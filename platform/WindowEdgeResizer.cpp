#include "platform/WindowEdgeResizer.h"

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
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!window_ || !widget || widget->window() != window_)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::Edges edges = edgesAt(window_->mapFromGlobal(mouse->globalPosition().toPoint()));
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        if (edges) {
            window_->setCursor(CursorFor(edges));
            cursorSet_ = true;
        } else if (cursorSet_) {
            window_->unsetCursor();
            cursorSet_ = false;
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
        QWindow* handle = window_->windowHandle();
        return handle && handle->startSystemResize(edges);
    }
    return false;
}

} // namespace Lirvo
