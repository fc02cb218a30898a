// Time to make a page's scaled copy on the UI thread: an A4 page of text rendered for display scale 3
// (2380 x 3368 pixels, as the page view renders it there) reduced 1.25, 3 and 4 times, three ways:
//   scale_down  ScaleDownInto, into a reused image (the page view draws into memory of copies gone);
//   painter     QPainter with SmoothPixmapTransform (bilinear) into the same image;
//   qt_scaled   QImage::scaled with Qt::SmoothTransformation, which makes a new image each time.
//
//   scaled_copy_bench [--runs N]
//
// Per reduction: the median wall and processor milliseconds of each way, then
// "ratio_vs_qt_scaled=X ratio_vs_painter=Y" (ScaleDownInto's median over theirs).
#include "PeerTool.h"
#include "WindowDriver.h"
#include "platform/ScaleDownInto.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/ScaleLevel.h"
#include "tests/support/PdfFixtures.h"

#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace Lirvo;
using LirvoBench::Median;
using LirvoBench::OwnCpuSeconds;

namespace {

using Clock = std::chrono::steady_clock;

// An A4 page of 10 pt text, line under line from top to bottom.
std::string TextPagePdf()
{
    std::string content = "BT /F1 10 Tf 12 TL 50 800 Td\n";
    for (int line = 0; line < 62; ++line)
        content += "(Pack my box with five dozen liquor jugs; the quick onyx goblin jumps over the lazy dwarf.) '\n";
    content += "ET\n";
    return LirvoTest::RawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        LirvoTest::StreamObject("", content),
    });
}

struct Times {
    double wallMs, cpuMs;
};

Times Measure(int runs, const std::function<void()>& work)
{
    work(); // warm: caches, and memory touched once
    std::vector<double> wall, cpu;
    for (int run = 0; run < runs; ++run) {
        const double cpuStart = OwnCpuSeconds();
        const auto start = Clock::now();
        work();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        cpu.push_back((OwnCpuSeconds() - cpuStart) * 1000);
    }
    return {Median(std::move(wall)), Median(std::move(cpu))};
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = LirvoBench::ParseCount(argc, argv, "--runs", 15, "scaled_copy_bench [--runs N]");

    QTemporaryDir dir;
    const std::string path = dir.filePath("text.pdf").toStdString();
    LirvoTest::WriteBytes(path, TextPagePdf());
    MuPdfBaseContext mu;
    QImage page;
    {
        const PdfTabInfo tab(mu.context(), path);
        // 4/3 pixels a point at display scale 1.
        page = RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab.document, 0, fz_rect{0, 0, 595, 842},
                                          ScaleToLevel(4.0), 0);
    }
    if (page.isNull()) {
        std::fprintf(stderr, "scaled_copy_bench: the page was not rendered\n");
        return 1;
    }
    std::printf("page=%dx%d runs=%d\n", page.width(), page.height(), runs);

    for (const double reduction : {1.25, 3.0, 4.0}) {
        const QSize size = (QSizeF(page.size()) / reduction).toSize();
        QImage copy(size, QImage::Format_ARGB32_Premultiplied);
        const Times ours = Measure(runs, [&] {
            if (!ScaleDownInto(page, copy))
                std::abort();
        });
        const Times painter = Measure(runs, [&] {
            QPainter p(&copy);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(QPoint(), size), page);
        });
        const Times scaled = Measure(runs, [&] {
            const QImage made = page.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (made.isNull())
                std::abort();
        });
        std::printf("reduction=%g copy=%dx%d\n", reduction, size.width(), size.height());
        std::printf("  scale_down median_ms=%.2f cpu_median_ms=%.2f\n", ours.wallMs, ours.cpuMs);
        std::printf("  painter    median_ms=%.2f cpu_median_ms=%.2f\n", painter.wallMs, painter.cpuMs);
        std::printf("  qt_scaled  median_ms=%.2f cpu_median_ms=%.2f\n", scaled.wallMs, scaled.cpuMs);
        std::printf("  ratio_vs_qt_scaled=%.3f ratio_vs_painter=%.3f\n", ours.wallMs / scaled.wallMs,
                    ours.wallMs / painter.wallMs);
    }
    return 0;
}
