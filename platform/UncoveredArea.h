#pragma once

#include <QObject>

class QWidget;

namespace Lirvo {

// Keeps the rectangle of `area` out of the mask of `cover`, a widget laid over it in the same window,
// following both as they move and resize: there the cover neither paints nor takes the mouse, which
// reaches `area` and its children. Owned by `cover`. UI thread only.
class UncoveredArea : public QObject {
    Q_OBJECT

public:
    UncoveredArea(QWidget& cover, QWidget& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateMask();

    QWidget& cover_;
    QWidget& area_;
};

} // namespace Lirvo
