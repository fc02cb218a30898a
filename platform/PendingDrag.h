#pragma once

#include <QPointF>

#include <optional>

class QMouseEvent;

namespace Lirvo {

// A left press that may grow into a drag of the window by the window manager. The drag starts only
// once the pointer has travelled the platform's drag distance with the left button held: asked for on
// the press, the window manager's move or resize outlives a release that comes before it takes the
// pointer (a quick tap), and the window would then follow the released pointer. UI thread only.
class PendingDrag {
public:
    // What a pointer move made of the press.
    enum class Step {
        NoPress, // none is remembered (or the left button was let go): the move is an ordinary one
        Waiting, // the pointer has not yet travelled the drag distance
        Started, // the drag starts now; the press is spent
    };

    // Remembers a left press at a global position.
    void press(const QPointF& globalPosition);
    // Follows a pointer move of the press.
    Step move(const QMouseEvent& event);
    // Drops the press: on its release, or when something else takes it.
    void forget();
    bool isPending() const { return pressPosition_.has_value(); }

private:
    std::optional<QPointF> pressPosition_;
};

} // namespace Lirvo
