#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/PageNumberBox.h"

#include <QLabel>

namespace Lirvo {

class MainWindow;

// The window's two one-way bindings: DisplayPageNumber into the page-number box, DisplayPageCount in
// decimal into the page-count text. Nothing is written before the first Update (the window's first
// activation); from then on the window's property changes are followed. The window and the targets
// are held weakly; the change subscription ends with this object. UI thread only.
class MainWindowBindings {
public:
    MainWindowBindings() = default;
    ~MainWindowBindings();
    MainWindowBindings(const MainWindowBindings&) = delete;
    MainWindowBindings& operator=(const MainWindowBindings&) = delete;

    bool SetDataRoot(MainWindow* root);
    void ConnectNumberBox(PageNumberBox* target) { numberBoxTarget = target; }
    void ConnectText(QLabel* target) { textTarget = target; }

    // Runs at every activation of the window until the first one has updated the targets.
    void Activated();
    void Update();
    void StopTracking();
    bool isInitialized() const { return initialized; }

    // Decimal text of a page count: no group separators, the whole 32-bit range.
    static QString DecimalText(int32_t value);

private:
    void Update_(MainWindow* root);
    void RootPropertyChanged(QObject* sender, const QString& name);
    void WritePageNumber(MainWindow& root);
    void WritePageCount(MainWindow& root);

    bool initialized = false;
    QPointer<MainWindow> dataRoot;
    QPointer<PageNumberBox> numberBoxTarget;
    QPointer<QLabel> textTarget;
    QPointer<MainWindow> listenedObject;
    QMetaObject::Connection listenerConnection;
};

} // namespace Lirvo
