/*
 * Keeps one content widget in a frame, tagged with a property so FrameContent can find it among
 * the frame's direct children. SetFrameContent retires the old one first, then adds the new one to
 * the frame's layout, which it creates without margins when missing.
 */
#include "platform/FrameContent.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace Lirvo {

namespace {

constexpr const char* ContentName = "FrameContent";

} // namespace

void SetFrameContent(QWidget& frame, QWidget* content)
{
    if (QWidget* old = FrameContent(frame)) {
        old->hide();
        // Unparented at once, so FrameContent stops finding it while its deletion waits for the
        // event loop.
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (!content)
        return;
    QLayout* layout = frame.layout();
    if (!layout) {
        layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    content->setProperty(ContentName, true);
    layout->addWidget(content);
    content->show();
}

QWidget* FrameContent(const QWidget& frame)
{
    for (QWidget* child : frame.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->property(ContentName).toBool())
            return child;
    return nullptr;
}

} // namespace Lirvo
