#include "app/App.h"

#include "viewer/ApplicationStyle.h"
#include "viewer/MainWindow.h"

namespace Lirvo {

App::App(int& argc, char** argv, QByteArrayList arguments) : application(argc, argv), arguments(std::move(arguments))
{
    QApplication::setApplicationName(QStringLiteral("Lirvo"));
    QApplication::setDesktopFileName(QStringLiteral("lirvo"));
    InitializeComponent();
}

App::~App() = default;

void App::InitializeComponent()
{
    if (isComponentLoaded)
        return;
    isComponentLoaded = true;
    ApplyApplicationStyleSheet(application);
}

bool App::OnLaunched()
{
    try {
        window = std::make_unique<MainWindow>(arguments);
        window->InitializeComponent();
        window->Activate();
        return true;
    } catch (...) {
        // Without its window (the markup or the MuPDF context could not be made) the program
        // cannot do anything; it ends with a failure code instead of running invisibly.
        window.reset();
        return false;
    }
}

int App::Run()
{
    if (!OnLaunched())
        return 1;
    QApplication::exec();
    window.reset();
    return 0;
}

} // namespace Lirvo
