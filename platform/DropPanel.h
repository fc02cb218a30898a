#pragma once

#include <QFrame>

class QDragMoveEvent;
class QDropEvent;

namespace Lirvo {

// A panel that takes dropped files. It judges nothing itself: every drag that enters or moves over it
// is reported by dragOver (the handler accepts or ignores the event), leaving by dragLeave, a drop by
// dropped. Handlers must be connected directly and must not keep the event. UI thread only.
class DropPanel : public QFrame {
    Q_OBJECT

public:
    explicit DropPanel(QWidget* parent = nullptr);

signals:
    void dragOver(QDragMoveEvent* event);
    void dragLeave();
    void dropped(QDropEvent* event);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace Lirvo
