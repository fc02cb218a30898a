#pragma once

#include "platform/PendingDrag.h"

#include <QFrame>

class QAbstractButton;

namespace Lirvo {

// The part of a frameless window that acts as its title bar: dragging it past the platform's drag
// distance moves the window through the window manager, a double-click maximises or restores it.
// Child widgets (tabs, buttons) keep their own clicks; only presses on the area itself move the
// window. UI thread only.
class TitleBarArea : public QFrame {
    Q_OBJECT

public:
    explicit TitleBarArea(QWidget* parent = nullptr);

signals:
    // The area asks the window manager to move the window (which a platform may refuse).
    void moveRequested();
    // The button was let go after the area asked for a move, and the area called the move off in case
    // the window manager had not yet taken the pointer (see PendingDrag).
    void moveCancelled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A left press on the area, while a move may still start from it.
    PendingDrag drag_;
};

// Makes a frameless window's own buttons act on the window each is in when it is clicked: minimise,
// maximise or restore, close. A null button is left out.
void ConnectWindowButtons(QAbstractButton* minimize, QAbstractButton* maximize, QAbstractButton* close);

} // namespace Lirvo
