#pragma once

class QApplication;

namespace Lirvo {

// Applies the application-wide style sheet from the resources (App.qss), so that the window and
// everything made after it (dialogs, the settings overlay) share one look. UI thread only.
void ApplyApplicationStyleSheet(QApplication& application);

} // namespace Lirvo
