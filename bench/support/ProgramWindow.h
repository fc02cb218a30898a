#pragma once

#include <QApplication>
#include <QByteArrayList>

#include <memory>

namespace Lirvo {
class MainWindow;
}

namespace LirvoBench {

// The application and its main window as the program starts them: the application's style sheet,
// then the window made from `arguments` (its command line, program name first), loaded and shown.
// A benchmark measures what a user runs, not a window without the program's look.
class ProgramWindow {
public:
    ProgramWindow(char** argv, QByteArrayList arguments);
    ~ProgramWindow();

    Lirvo::MainWindow& window() { return *window_; }

private:
    // Sets malloc up as the program does, before the application object starts any thread.
    struct HeapSetUp {
        HeapSetUp();
    } heapSetUp;
    int argc = 1; // Qt keeps a reference to it
    QApplication application;
    std::unique_ptr<Lirvo::MainWindow> window_;
};

} // namespace LirvoBench
