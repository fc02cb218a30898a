#pragma once

#include <QObject>

class QWidget;

namespace Lirvo {

// Keeps `cover`, a widget laid over a view in the same window, below the bottom edge of `above`, a
// part of that view (its title area, say), following both as they move and resize: above that edge
// the cover neither paints nor takes the mouse, which reaches `above` and its children, and the
// cover's contents margin places its own children below it. Owned by `cover`. UI thread only.
class CoverBelow : public QObject {
    Q_OBJECT

public:
    CoverBelow(QWidget& cover, QWidget& above);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QWidget& cover_;
    QWidget& above_;
};

} // namespace Lirvo
