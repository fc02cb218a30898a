#pragma once

#include <QtGlobal>

namespace Lirvo {

// Turns a failed start of Qt's window system (no display to connect to, e.g. over ssh) into one line
// on stderr and exit code 1, instead of Qt's advice to reinstall and an abort with a core dump. While
// it lives, Qt's messages are held back; when the start succeeds they are passed on unchanged.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard(); // passes on what was held back and restores the previous handler

    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

private:
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QtMessageHandler previous;
};

} // namespace Lirvo
