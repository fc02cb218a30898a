/*
 * Builds the benchmark's application and main window in the program's order: heap set-up,
 * application, style sheet, then the window, initialized and activated.
 */
#include "ProgramWindow.h"

#include "render/FreedHeapMemory.h"
#include "viewer/ApplicationStyle.h"
#include "viewer/MainWindow.h"

namespace LirvoBench {

// heapSetUp is declared before argc and application, so this runs first among the members.
ProgramWindow::HeapSetUp::HeapSetUp()
{
    Lirvo::MapLargeHeapBlocksApart();
}

ProgramWindow::ProgramWindow(char** argv, QByteArrayList arguments) : application(argc, argv)
{
    Lirvo::ApplyApplicationStyleSheet(application);
    window_ = std::make_unique<Lirvo::MainWindow>(std::move(arguments));
    window_->InitializeComponent();
    window_->Activate();
}

// The window goes before the application it lives in.
ProgramWindow::~ProgramWindow() = default;

} // namespace LirvoBench
