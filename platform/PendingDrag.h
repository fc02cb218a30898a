#pragma once

#include <QPointF>

#include <optional>

class QMouseEvent;

namespace Lirvo {

// A left press that may grow into a drag of the window by the window manager. The drag starts only
// once the pointer has travelled the platform's drag distance with the left button held: asked for on
// the press, the window manager's move or resize outlives a release that comes before it takes the
// pointer (a quick tap), and the window would then follow the released pointer.
//
// A quick flick meets the same fault after the drag started: Qt may have read the release from the
// display server before the window manager was asked, and delivers it afterwards, so the window
// manager takes a pointer whose button is already up. A left release after the hand-over therefore
// calls the window manager's drag off. Qt may deliver that release also after the window manager took
// the pointer; the window manager has then ended its drag on it, and the call changes nothing. UI
// thread only.
class PendingDrag {
public:
    // What a pointer move made of the press.
    enum class Step {
        NoPress, // none is remembered (or the left button was let go): the move is an ordinary one
        Waiting, // the pointer has not yet travelled the drag distance
        Started, // the drag starts now: the caller hands it to the window manager
    };

    // What a button's release made of the press.
    enum class Release {
        NoPress, // none is remembered: the release is an ordinary one
        Dropped, // the press ends before any drag started
        CallOff, // the drag was handed to the window manager, which may not have taken the pointer yet
    };

    // Remembers a left press at a global position.
    void press(const QPointF& globalPosition);
    // Follows a pointer move of the press.
    Step move(const QMouseEvent& event);
    // Follows a button's release. Only the left button's ends a drag handed over.
    Release release(const QMouseEvent& event);
    // Drops the press and any drag handed over: when something else takes the press, or the left
    // button is pressed anew (so it went up unseen).
    void forget();

private:
    std::optional<QPointF> pressPosition_;
    // The drag was handed over and no left release has come since.
    bool handedOver_ = false;
};

} // namespace Lirvo
