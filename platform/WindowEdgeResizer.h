#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace Lirvo {

// Lets a frameless window be resized at its edges: near an edge the cursor shows the resize shape and
// a left press hands the resize to the window manager (QWindow::startSystemResize). It watches the
// mouse events of every widget of that window, since children cover the edges. UI thread only.
class WindowEdgeResizer : public QObject {
    Q_OBJECT

public:
    static constexpr int BorderWidth = 6;

    explicit WindowEdgeResizer(QWidget* window);
    ~WindowEdgeResizer() override;

    // The edges that a point (window coordinates) is near; none while the window is maximised.
    Qt::Edges edgesAt(const QPoint& windowPoint) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    bool cursorSet_ = false;
};

} // namespace Lirvo
