// Peak resident memory of the real window printing a document it has just shown zoomed in: the zoom
// buttons pressed up to 3.0, the next-page button pressed through the whole document (each time until
// the pages in view show at the level they are wanted at), then every page printed through the
// window's print job into a PDF file at 300 dpi (the dialogs replaced by an answer that sets up a PDF
// printer). The page cache is full when the job starts, so the job's page images meet it.
//
//   print_memory_bench [FILE]
//
// Without FILE it prints 18 scanned pages it writes first (A4 scans at 300 dpi, turned by /Rotate 90:
// see ScannedDocument.h). The window runs offscreen at display scale 1. The last line is
// peak_rss_ratio_vs_bound=X (at most 1 within the bound).
#include "ProgramWindow.h"
#include "ScannedDocument.h"
#include "WindowDriver.h"
#include "platform/PageScroller.h"
#include "render/PdfTabInfo.h"
#include "viewer/MainWindow.h"
#include "viewer/PageView.h"
#include "viewer/PrintRequest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Lirvo;
using LirvoBench::Fail;
using LirvoBench::PeakResidentMiB;
using LirvoBench::ProgramWindow;
using LirvoBench::Shown;
using LirvoBench::StepToNextPage;
using LirvoBench::UseOffscreenDisplay;
using LirvoBench::ViewerMemoryBoundMiB;
using LirvoBench::VisiblePagesAtWantedLevel;
using LirvoBench::WaitFor;
using LirvoBench::ZoomInTo;

namespace {

constexpr int ScannedPages = 18;

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: print_memory_bench [FILE]\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid())
        Fail("no temporary folder");
    std::string file;
    if (argc == 2) {
        file = argv[1];
    } else {
        file = folder.filePath(QStringLiteral("scanned.pdf")).toStdString();
        if (!LirvoBench::WriteScannedDocument(QString::fromStdString(file), ScannedPages))
            Fail("the scanned document cannot be written");
    }

    UseOffscreenDisplay("1");
    ProgramWindow program(argv, QByteArrayList{"print_memory_bench", QByteArray::fromStdString(file)});
    MainWindow& window = program.window();
    const auto button = [&](const char* name) { return window.findChild<QAbstractButton*>(QLatin1String(name)); };
    PageScroller& scroller = *window.elements().PageScroller;

    if (!WaitFor([&] { return Shown(window) && VisiblePagesAtWantedLevel(window); }))
        Fail("the document shows no page");
    const auto tab = Shown(window);
    ZoomInTo(window, 3.0f);
    while (tab->currentPage + 1 < tab->pageCount)
        StepToNextPage(window);
    const double scrolledMiB = PeakResidentMiB();

    const QString output = folder.filePath(QStringLiteral("printed.pdf"));
    window.printDialogs().setChooser([&](PrintRequest& request, PrintDialogs::Answer answer) {
        request.printer().setOutputFormat(QPrinter::PdfFormat);
        request.printer().setOutputFileName(output);
        request.printer().setResolution(300);
        answer(true);
    });
    QElapsedTimer clock;
    clock.start();
    button("PrintButton")->click();
    // Ten seconds a page is far more than any page takes.
    if (!WaitFor([&] { return window.printRequest() && !window.printRequest()->isPrinting(); },
                 60000 + tab->pageCount * 10000))
        Fail("the print job does not end");
    const double printSeconds = double(clock.elapsed()) / 1000.0;
    if (!QFileInfo(output).exists())
        Fail("the print job wrote nothing");

    const double peakMiB = PeakResidentMiB();
    std::printf("file=%s pages=%d zoom=%.3f display_scale=%g dpi=300 print_seconds=%.1f\n", file.c_str(),
                tab->pageCount, scroller.zoomFactor(), window.devicePixelRatioF(), printSeconds);
    std::printf("peak_rss_after_scrolling_mib=%.0f peak_rss_mib=%.0f bound_mib=%.0f\n", scrolledMiB, peakMiB,
                ViewerMemoryBoundMiB);
    std::printf("peak_rss_ratio_vs_bound=%.3f\n", peakMiB / ViewerMemoryBoundMiB);
    return 0;
}
