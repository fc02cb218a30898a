#include "PrivateCups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace LirvoTest {

namespace {

bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

QString FindProgram(const QString& name)
{
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin")});
}

} // namespace

QString PrivateCups::Start()
{
    const QString cupsd = FindProgram(QStringLiteral("cupsd"));
    if (cupsd.isEmpty())
        return QStringLiteral("no cupsd (package cups-daemon)");
    if (!folder.isValid())
        return QStringLiteral("no temporary folder");
    const QString root = folder.path();
    for (const char* sub : {"spool", "cache", "state", "log"})
        if (!QDir(root).mkpath(QString::fromLatin1(sub)))
            return QStringLiteral("cannot make the scheduler's folders");
    const QString socket = root + QStringLiteral("/cups.sock");
    const bool written =
        WriteText(root + QStringLiteral("/cupsd.conf"),
                  QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n")
                      .arg(socket))
        && WriteText(root + QStringLiteral("/cups-files.conf"),
                     QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool\nCacheDir %1/cache\n"
                                    "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                    "PageLog %1/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n")
                         .arg(root));
    if (!written)
        return QStringLiteral("cannot write the scheduler's configuration");
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    scheduler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    scheduler.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                            QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!scheduler.waitForStarted())
        return QStringLiteral("cupsd does not start");
    for (int wait = 0; wait < 100 && !QFileInfo::exists(socket); ++wait)
        QThread::msleep(50);
    if (!QFileInfo::exists(socket))
        return QStringLiteral("cupsd does not listen (it may need to run as root)");
    // A queue without a driver takes the PDF as it is.
    if (!Administer(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QString::fromLatin1(QueueName), QStringLiteral("-E"),
                                                QStringLiteral("-v"), QStringLiteral("file:///dev/null")}))
        return QStringLiteral("lpadmin cannot add a printer queue");
    return {};
}

PrivateCups::~PrivateCups()
{
    if (scheduler.state() != QProcess::NotRunning) {
        scheduler.terminate();
        if (!scheduler.waitForFinished(5000))
            scheduler.kill();
        scheduler.waitForFinished();
    }
}

bool PrivateCups::Administer(const QString& program, const QStringList& arguments)
{
    const QString path = FindProgram(program);
    if (path.isEmpty())
        return false;
    QProcess command;
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.start(path, arguments);
    return command.waitForFinished(20000) && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
}

} // namespace LirvoTest
