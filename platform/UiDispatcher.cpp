#include "platform/UiDispatcher.h"

#include <QCoreApplication>
#include <QEvent>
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

namespace {

// Owns a suspended frame until it is resumed; destroying it unresumed destroys the frame. A queued
// resumption that Qt discards (its receiver deleted, the application gone) is thus destroyed by the
// thread that discards it instead of leaking.
class PendingResumption {
public:
    explicit PendingResumption(std::coroutine_handle<> handle) : handle_(handle) {}
    PendingResumption(PendingResumption&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    PendingResumption& operator=(PendingResumption&&) = delete;
    ~PendingResumption()
    {
        if (handle_)
            handle_.destroy();
    }
    void resume() { std::exchange(handle_, {}).resume(); }

private:
    std::coroutine_handle<> handle_;
};

} // namespace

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
    return UiQueue(state_).post(std::move(work));
}

bool UiQueue::isClosed() const
{
    if (!state_)
        return true;
    std::lock_guard lock(state_->mutex);
    return state_->receiver == nullptr;
}

bool UiQueue::post(std::function<void()> work) const
{
    if (!state_)
        return false;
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

void UiDispatcher::postResumption(std::coroutine_handle<> handle) const
{
    postResumption(state_, handle);
}

void UiDispatcher::postResumption(const std::shared_ptr<UiDispatcherState>& state, std::coroutine_handle<> handle)
{
    if (state) {
        std::lock_guard lock(state->mutex);
        if (state->receiver) {
            auto pending = std::make_shared<PendingResumption>(handle);
            QMetaObject::invokeMethod(
                state->receiver, [pending] { pending->resume(); }, Qt::QueuedConnection);
            return;
        }
    }
    // Closed: never resume. Let the application's thread destroy the frame; if the application is gone
    // before that event runs, Qt deletes the event and the frame with it.
    auto pending = std::make_shared<PendingResumption>(handle);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [pending] {}, Qt::QueuedConnection);
        return;
    }
    // No application: `pending` destroys the frame here, on the calling thread.
}

void UiDispatcher::deliverPending()
{
    Q_ASSERT(isUiThread());
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        receiver = state_->receiver;
    }
    if (receiver)
        QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

void UiDispatcher::close()
{
    Q_ASSERT(isUiThread());
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        receiver = std::exchange(state_->receiver, nullptr);
    }
    // Deleting the receiver deletes its queued events, destroying each pending frame here, on the UI
    // thread, outside our lock (a frame's destructors may post again: that post finds us closed).
    delete receiver;
}

bool UiDispatcher::isClosed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->receiver == nullptr;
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
