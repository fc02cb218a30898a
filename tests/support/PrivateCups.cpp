/*
 * Runs a CUPS scheduler for the tests as a child process, wholly inside a temporary folder. Start
 * makes the folder layout and the two configuration files, points CUPS_SERVER at the scheduler's
 * socket, starts cupsd in the foreground, waits for the socket, then adds both queues through
 * lpadmin by way of Administer. The destructor stops the scheduler at whatever point Start
 * reached, since a Start that fails after launching cupsd leaves it running.
 */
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
    // False when the file cannot be opened or fewer bytes than the UTF-8 text are written.
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

QString FindProgram(const QString& name)
{
    // Only these three folders are searched, not PATH; an empty string means none of them holds
    // the program.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                 QStringLiteral("/sbin")});
}

// The description of a printer that prints on A4 or Letter, on one side or on both.
constexpr const char* TwoSidedPrinterDescription = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LIRVO2S.PPD"
*Manufacturer: "Lirvo"
*Product: "(Lirvo Test Two-Sided)"
*ModelName: "Lirvo Test Two-Sided"
*ShortNickName: "Lirvo Test Two-Sided"
*NickName: "Lirvo Test Two-Sided"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 18 577 824"
*ImageableArea Letter/US Letter: "18 18 594 774"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*OpenUI *Duplex/2-Sided Printing: PickOne
*OrderDependency: 10 DocumentSetup *Duplex
*DefaultDuplex: None
*Duplex None/Off: "<</Duplex false>>setpagedevice"
*Duplex DuplexNoTumble/Long Edge: "<</Duplex true/Tumble false>>setpagedevice"
*Duplex DuplexTumble/Short Edge: "<</Duplex true/Tumble true>>setpagedevice"
*CloseUI: *Duplex
)ppd";

} // namespace

QString PrivateCups::Start()
{
    const QString cupsd = FindProgram(QStringLiteral("cupsd"));
    if (cupsd.isEmpty())
        return QStringLiteral("no cupsd (package cups-daemon)");
    if (!folder.isValid())
        return QStringLiteral("no temporary folder");
    const QString root = folder.path();
    // mkpath also succeeds when the folder exists; the four names match the folders named in
    // cups-files.conf.
    for (const char* sub : {"spool", "cache", "state", "log"})
        if (!QDir(root).mkpath(QString::fromLatin1(sub)))
            return QStringLiteral("cannot make the scheduler's folders");
    const QString socket = root + QStringLiteral("/cups.sock");
    // cupsd.conf makes the scheduler listen on the socket and let anyone in; cups-files.conf keeps
    // every file the scheduler writes under the root, and FileDevice Yes allows the file: device
    // the queues print to.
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
    // Set before cupsd and lpadmin start, so the programs started below inherit it with the rest
    // of this process's environment.
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    scheduler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f keeps cupsd in the foreground as this QProcess's child, so the destructor can stop it; -c
    // and -s name the two files written above.
    scheduler.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                            QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
    if (!scheduler.waitForStarted())
        return QStringLiteral("cupsd does not start");
    // Up to 100 checks 50 ms apart: about 5 seconds for the socket to appear.
    for (int wait = 0; wait < 100 && !QFileInfo::exists(socket); ++wait)
        QThread::msleep(50);
    if (!QFileInfo::exists(socket))
        return QStringLiteral("cupsd does not listen (it may need to run as root)");
    // A queue without a driver takes the PDF as it is.
    if (!Administer(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QString::fromLatin1(QueueName), QStringLiteral("-E"),
                                                QStringLiteral("-v"), QStringLiteral("file:///dev/null")}))
        return QStringLiteral("lpadmin cannot add a printer queue");
    const QString description = root + QStringLiteral("/two-sided.ppd");
    // The second queue takes its options from the description above: A4 or Letter, and a Duplex
    // choice that defaults to one side.
    if (!WriteText(description, QString::fromLatin1(TwoSidedPrinterDescription))
        || !Administer(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QString::fromLatin1(TwoSidedQueueName),
                                                   QStringLiteral("-E"), QStringLiteral("-v"),
                                                   QStringLiteral("file:///dev/null"), QStringLiteral("-P"), description}))
        return QStringLiteral("lpadmin cannot add a two-sided printer queue");
    // An empty string tells the caller that both queues are ready.
    return {};
}

PrivateCups::~PrivateCups()
{
    if (scheduler.state() != QProcess::NotRunning) {
        // terminate sends SIGTERM; after 5 seconds kill ends the scheduler, and the last wait
        // reaps it.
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
    // The command's output and errors go to this process's own.
    command.setProcessChannelMode(QProcess::ForwardedChannels);
    command.start(path, arguments);
    // False when the command does not finish within 20 seconds, crashes or exits with a non-zero
    // code.
    return command.waitForFinished(20000) && command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0;
}

} // namespace LirvoTest
