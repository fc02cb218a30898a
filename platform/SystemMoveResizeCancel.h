#pragma once

class QWindow;

namespace Lirvo {

// Calls off the window manager's move or resize of a window that QWindow::startSystemMove or
// startSystemResize asked for (on X11 the _NET_WM_MOVERESIZE_CANCEL message); a window manager with
// no such drag in progress ignores it. Does nothing on other platforms (offscreen, Wayland). UI thread
// only.
void CancelSystemMoveResize(QWindow& window);

} // namespace Lirvo
