#pragma once

#include <QApplication>
#include <QByteArrayList>

#include <memory>

namespace Lirvo {

class MainWindow;

// The application object: owns Qt's application, applies the application-wide style once, creates,
// keeps and shows the one main window, and runs the event loop. UI thread (the main thread) only.
class App {
public:
    // `arguments` is the command line as the process got it, untouched bytes, copied before Qt
    // removes its own options.
    App(int& argc, char** argv, QByteArrayList arguments);
    ~App();

    // Runs the user interface until the window is closed: 0, or 1 when the window cannot be made.
    int Run();

    void InitializeComponent();

private:
    bool OnLaunched();

    QApplication application;
    QByteArrayList arguments;
    bool isComponentLoaded = false;
    std::unique_ptr<MainWindow> window;
};

} // namespace Lirvo
