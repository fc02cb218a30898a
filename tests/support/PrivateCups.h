#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace LirvoTest {

// A CUPS scheduler of the test's own, on a socket in a temporary folder, with two printer queues that
// print into /dev/null: one without a driver, and one whose driver prints on both sides of the paper. Starting it points this process (and the programs it starts) at it through
// CUPS_SERVER, so it must start before anything in the process has asked CUPS for its printers.
class PrivateCups {
public:
    static constexpr const char* QueueName = "LirvoTest";
    static constexpr const char* TwoSidedQueueName = "LirvoTestTwoSided";

    // Empty when the scheduler runs with its queue; otherwise why not (no cupsd here, say).
    QString Start();
    ~PrivateCups();

    // Runs a CUPS administration command (cupsreject, cupsaccept, …) on this scheduler; true when it
    // succeeds.
    bool Administer(const QString& program, const QStringList& arguments);

private:
    QTemporaryDir folder;
    QProcess scheduler;
};

} // namespace LirvoTest
