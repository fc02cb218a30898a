// Milliseconds to JPEG-encode one printed page: a Letter page at 300 dpi (2550 x 3300, text-like glyph
// boxes on white, as the print job renders it) through JpegEncoder on one thread and on every
// processor, beside Qt's own JPEG writer (QImage::save at the same quality), which the print job used
// through QPdfWriter. Each is the median of N encodes.
//
//   jpeg_bench [--runs N]      (default 15)
//
// Last line: jpeg_ratio_vs_qt=X (our time on every processor over Qt's).
#include "PeerTool.h"
#include "WindowDriver.h"
#include "viewer/JpegEncoder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace Lirvo;
using LirvoBench::Fail;
using LirvoBench::Median;
using LirvoBench::ParseCount;

namespace {

constexpr int Quality = 94;

QImage PrintedPage()
{
    QImage page(2550, 3300, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    QRandomGenerator random(1);
    // Lines of glyph-sized boxes within one-inch margins, a coloured heading every few lines.
    for (int line = 0, y = 300; y < 3000; ++line, y += 50) {
        const QColor ink = line % 12 == 0 ? QColor(20, 60, 160) : QColor(30, 30, 30);
        for (int x = 300; x < 2250;) {
            const int glyph = 12 + random.bounded(18);
            if (random.bounded(6) != 0)
                painter.fillRect(x, y + random.bounded(8), glyph - 4, 30 - random.bounded(8), ink);
            x += glyph;
        }
    }
    return page;
}

double MedianMilliseconds(int runs, const std::function<size_t()>& encode)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (encode() == 0)
            Fail("an encode failed");
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = ParseCount(argc, argv, "--runs", 15, "jpeg_bench [--runs N]");
    QGuiApplication application(argc, argv); // Qt's image writers are plugins the application finds
    const QImage page = PrintedPage();
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));

    size_t ourSize = 0;
    JpegEncoder oneThread(Quality, 1);
    const double one = MedianMilliseconds(runs, [&] { return ourSize = oneThread.Encode(page, false).size(); });
    JpegEncoder everyProcessor(Quality, processors);
    const double every = MedianMilliseconds(runs, [&] { return everyProcessor.Encode(page, false).size(); });
    size_t qtSize = 0;
    QByteArray qtBytes;
    const double qt = MedianMilliseconds(runs, [&] {
        qtBytes.clear();
        QBuffer buffer(&qtBytes);
        buffer.open(QIODevice::WriteOnly);
        page.save(&buffer, "JPEG", Quality);
        return qtSize = size_t(qtBytes.size());
    });
    std::printf("page=2550x3300 quality=%d runs=%d our_kib=%.0f qt_kib=%.0f\n", Quality, runs, ourSize / 1024.0,
                qtSize / 1024.0);
    std::printf("lirvo threads=1 ms_per_page=%.1f\n", one);
    std::printf("lirvo threads=%d ms_per_page=%.1f\n", processors, every);
    std::printf("qt ms_per_page=%.1f\n", qt);
    std::printf("jpeg_ratio_vs_qt=%.3f\n", every / qt);
    return 0;
}
