#pragma once

#include "platform/PendingDrag.h"

#include <QObject>
#include <QPointer>

class QMouseEvent;
class QWidget;

namespace Lirvo {

// Lets a frameless window be resized at its edges: near an edge the cursor shows the resize shape, and
// a left press there, once dragged past the platform's drag distance, hands the resize of the press's
// edges to the window manager (QWindow::startSystemResize). The press belongs to the edge, not to the
// child under it. It watches the mouse events of every widget of that window, since children cover
// the edges. UI thread only.
class WindowEdgeResizer : public QObject {
    Q_OBJECT

public:
    static constexpr int BorderWidth = 6;

    explicit WindowEdgeResizer(QWidget* window);
    ~WindowEdgeResizer() override;

    // The edges that a point of the window (window coordinates) is near; none for a point outside it,
    // nor while the window is maximised.
    Qt::Edges edgesAt(const QPoint& windowPoint) const;

signals:
    // The window manager is being asked to resize the window at these edges.
    void resizeRequested(Qt::Edges edges);
    // The button was let go after a resize was asked for, and the resizer called the resize off in
    // case the window manager had not yet taken the pointer (see PendingDrag).
    void resizeCancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each says whether it took the event from the widget it was meant for.
    bool pressed(const QMouseEvent& press);
    bool moved(const QMouseEvent& move);
    bool released(const QMouseEvent& release);

    QPointer<QWidget> window_;
    bool cursorSet_ = false;
    // A left press near the edges, while a resize may still start from it.
    PendingDrag drag_;
    Qt::Edges pressEdges_;
};

} // namespace Lirvo
