#pragma once

class QWidget;

namespace Lirvo {

// A frame that shows one page at a time, as its content. Setting new content (or none) takes the
// old page out of the frame at once and deletes it once control is back in the event loop, so a
// page may replace or remove itself from one of its own handlers. UI thread only.
void SetFrameContent(QWidget& frame, QWidget* content);

// The page the frame shows, or null.
QWidget* FrameContent(const QWidget& frame);

} // namespace Lirvo
