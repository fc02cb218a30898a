// Pages per second of the print path, the real window printing FILE through its print job into a PDF
// file at 300 dpi, beside `mutool draw` rendering the same pages at 300 dpi in one process; with the
// peak resident memory of the whole run.
//
//   print_bench FILE [--pages N]      (the first N pages, default 20)
//
// The window runs offscreen. Our time runs from the press of the print button (the dialogs replaced
// by an answer that sets up a PDF printer) to the end of the job; mutool's is its whole process:
//   mutool draw -q -F pam -c rgb -r 300 -o /dev/null FILE 1-N
// Last line: print_ratio_vs_mutool=X (our time over mutool's).
#include "PeerTool.h"
#include "ProgramWindow.h"
#include "WindowDriver.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"
#include "viewer/PrintRequest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPageRanges>
#include <QTemporaryDir>


#include <cstdio>
#include <cstdlib>

using namespace Lirvo;
using LirvoBench::Fail;
using LirvoBench::ParseFileAndCount;
using LirvoBench::ProgramWindow;
using LirvoBench::PeakResidentMiB;
using LirvoBench::RunPeerTool;
using LirvoBench::Shown;
using LirvoBench::UseOffscreenDisplay;
using LirvoBench::VisiblePagesAtWantedLevel;
using LirvoBench::WaitFor;

int main(int argc, char** argv)
{
    const auto [file, wanted] = ParseFileAndCount(argc, argv, "--pages", 20, "print_bench FILE [--pages N]");
    UseOffscreenDisplay("1");
    ProgramWindow program(argv, QByteArrayList{"print_bench", QByteArray::fromStdString(file)});
    MainWindow& window = program.window();
    QTemporaryDir folder;
    // The pages on screen are rendered first, so the job does not share the document with them.
    if (!WaitFor([&] {
            return Shown(window) && VisiblePagesAtWantedLevel(window) && !window.pageView().renderPump().isRunning();
        }))
        Fail("the document does not open");
    const int pages = std::min(wanted, Shown(window)->pageCount);

    const QString output = folder.filePath(QStringLiteral("printed.pdf"));
    window.printDialogs().setChooser([&](PrintRequest& request, PrintDialogs::Answer answer) {
        QPrinter& printer = request.printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        printer.setResolution(300);
        QPageRanges ranges;
        ranges.addRange(1, pages);
        printer.setPageRanges(ranges);
        answer(true);
    });
    QElapsedTimer clock;
    clock.start();
    window.findChild<QAbstractButton*>(QStringLiteral("PrintButton"))->click();
    // A second a page is far more than any page takes.
    if (!WaitFor([&] { return window.printRequest() && !window.printRequest()->isPrinting(); }, 60000 + pages * 1000))
        Fail("the print job does not end");
    const double ours = double(clock.nsecsElapsed()) / 1e9;

    const double theirs = RunPeerTool({"mutool", "draw", "-q", "-F", "pam", "-c", "rgb", "-r", "300", "-o",
                                       "/dev/null", file, "1-" + std::to_string(pages)})
                              .seconds;
    if (theirs < 0)
        Fail("mutool draw failed (is mupdf-tools installed?)");
    std::printf("file=%s pages=%d dpi=300 output_mib=%.1f peak_rss_mib=%.0f\n", file.c_str(), pages,
                double(QFileInfo(output).size()) / 1048576.0, PeakResidentMiB());
    std::printf("lirvo print_pages_per_second=%.2f (%.2f s)\n", pages / ours, ours);
    std::printf("mutool draw_pages_per_second=%.2f (%.2f s)\n", pages / theirs, theirs);
    std::printf("print_ratio_vs_mutool=%.3f\n", ours / theirs);
    return 0;
}
