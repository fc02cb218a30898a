/*
 * Keeps the page-number box and the page-count label in step with the window's DisplayPageNumber
 * and DisplayPageCount. SetDataRoot stores the window. The first Activated calls Update, which
 * subscribes to the window's propertyChanged and writes both targets. From then on
 * RootPropertyChanged rewrites only the target whose property was named. StopTracking drops the
 * subscription and clears the initialized flag, so the next activation updates again.
 */
#include "viewer/MainWindowBindings.h"

#include "platform/PageNumberBox.h"
#include "viewer/MainWindow.h"

#include <QLabel>

namespace Lirvo {

MainWindowBindings::~MainWindowBindings()
{
    QObject::disconnect(listenerConnection);
}

bool MainWindowBindings::SetDataRoot(MainWindow* root)
{
    if (!root)
        return false;
    dataRoot = root;
    return true;
}

void MainWindowBindings::Activated()
{
    if (!initialized)
        Update();
}

void MainWindowBindings::Update()
{
    Update_(dataRoot.data());
    initialized = true;
}

void MainWindowBindings::StopTracking()
{
    QObject::disconnect(listenerConnection);
    listenedObject = nullptr;
    initialized = false;
}

QString MainWindowBindings::DecimalText(int32_t value)
{
    return QString::number(value);
}

void MainWindowBindings::Update_(MainWindow* root)
{
    // A root other than the one followed has its subscription dropped before the new one is made,
    // so only one window ever feeds the targets.
    if (listenedObject && listenedObject != root) {
        QObject::disconnect(listenerConnection);
        listenedObject = nullptr;
    }
    if (root && listenedObject != root) {
        listenerConnection = QObject::connect(root, &MainWindow::propertyChanged, root,
                                              [this](QObject* sender, const QString& name) { RootPropertyChanged(sender, name); });
        listenedObject = root;
    }
    if (!root)
        return;
    WritePageNumber(*root);
    WritePageCount(*root);
}

void MainWindowBindings::RootPropertyChanged(QObject* sender, const QString& name)
{
    MainWindow* root = dataRoot.data();
    if (!root || sender != root)
        return;
    if (name == QLatin1String("DisplayPageNumber")) {
        WritePageNumber(*root);
    } else if (name == QLatin1String("DisplayPageCount")) {
        WritePageCount(*root);
    } else if (name.isEmpty()) {
        WritePageNumber(*root);
        WritePageCount(*root);
    }
}

void MainWindowBindings::WritePageNumber(MainWindow& root)
{
    if (numberBoxTarget)
        numberBoxTarget->setValue(double(root.DisplayPageNumber()));
}

void MainWindowBindings::WritePageCount(MainWindow& root)
{
    if (textTarget)
        textTarget->setText(DecimalText(root.DisplayPageCount()));
}

} // namespace Lirvo
