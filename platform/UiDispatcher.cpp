#include "platform/UiDispatcher.h"

#include <QObject>
#include <QThread>

#include <mutex>
#include <utility>

namespace Lirvo {

// What posters share. `receiver` lives on the UI thread and is null once the dispatcher is closed;
// the mutex keeps a post from racing the close.
struct UiDispatcherState {
    std::mutex mutex;
    QObject* receiver = nullptr;
    QThread* thread = nullptr;
};

UiDispatcher::UiDispatcher() : state_(std::make_shared<UiDispatcherState>())
{
    state_->receiver = new QObject;
    state_->thread = QThread::currentThread();
}

UiDispatcher::~UiDispatcher()
{
    close();
}

UiQueue UiDispatcher::queue() const
{
    return UiQueue(state_);
}

bool UiDispatcher::post(std::function<void()> work) const
{
    return queue().post(std::move(work));
}

bool UiQueue::post(std::function<void()> work) const
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver) {
            QMetaObject::invokeMethod(
                state_->receiver,
                [work = std::move(work)] {
                    try {
                        work();
                    } catch (...) {
                        // Nothing may cross the event loop; the work's owner reports its own failures.
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return false; // `work` is destroyed here, on the calling thread
}

void UiDispatcher::close()
{
    Q_ASSERT(isUiThread());
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        receiver = std::exchange(state_->receiver, nullptr);
    }
    // Deleting the receiver deletes its queued events with their callables, outside our lock: what a
    // callable holds may post again when it goes, and that post finds us closed.
    delete receiver;
}

bool UiDispatcher::isUiThread() const
{
    return QThread::currentThread() == state_->thread;
}

QThread* UiDispatcher::thread() const
{
    return state_->thread;
}

} // namespace Lirvo
