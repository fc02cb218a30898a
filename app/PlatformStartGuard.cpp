/*
 * Collects Qt's log messages into one mutex-guarded list while a guard lives, then replays them in
 * arrival order. The destructor puts back the handler the constructor replaced before replaying,
 * so replayed messages reach that handler instead of the list again.
 */
#include "app/PlatformStartGuard.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace Lirvo {

namespace {

struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> held;

} // namespace

PlatformStartGuard::PlatformStartGuard() : previous(qInstallMessageHandler(&PlatformStartGuard::Hold)) {}

PlatformStartGuard::~PlatformStartGuard()
{
    qInstallMessageHandler(previous);
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        // Swapped out so the lock is not held while messages are output.
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QByteArray category = message.category.toUtf8();
        // Only the category is rebuilt; file, line and function are passed empty.
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

void PlatformStartGuard::Hold(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        // The only fatal error of the start is a window system that cannot be reached.
        std::fputs("lirvo: no display could be opened (is DISPLAY or WAYLAND_DISPLAY set?)\n", stderr);
        std::fflush(stderr);
        ::_exit(1);
    }
    const std::lock_guard lock(heldMutex);
    // The category is copied because the context's pointer need not outlive this call; a null one
    // becomes empty.
    held.push_back({type, QString::fromUtf8(context.category ? context.category : ""), message});
}

} // namespace Lirvo
