#pragma once

class QWidget;

namespace Lirvo {

class MainWindow;

// Connects the loaded window markup to the window: finds every element of the element table by name,
// checks its type (a missing or mistyped element fails the construction with SystemError), keeps the
// elements the window works with, and subscribes the window's handlers through forwarders that hold
// the window weakly and catch every failure at the edge.
class MainWindowConnector {
public:
    static void Connect(MainWindow& window, QWidget* markupRoot);
};

} // namespace Lirvo
