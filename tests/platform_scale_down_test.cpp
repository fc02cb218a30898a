#include "platform/ScaleDownInto.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Lirvo;

namespace {

// How much of source pixel `s` lies in target pixel `t` along an axis reduced from `from` to `to`
// pixels, as a part of the target pixel.
double Covered(int s, int t, int from, int to)
{
    const double scale = double(from) / to;
    const double overlap = std::min(s + 1.0, (t + 1) * scale) - std::max(double(s), t * scale);
    return std::max(overlap, 0.0) / scale;
}

std::string FormatName(QImage::Format format)
{
    return format == QImage::Format_RGB32 ? "RGB32" : "ARGB32_Premultiplied";
}

} // namespace

TEST(ScaleDownInto, EverySourcePixelCountsByThePartOfATargetPixelItCovers)
{
    // One white pixel on black, at every place in turn: sampling between pixels misses it at some.
    const struct {
        QSize from, to;
    } cases[] = {{{12, 12}, {4, 4}}, {{16, 8}, {4, 2}}, {{15, 10}, {12, 8}}, {{25, 6}, {10, 6}}, {{23, 17}, {7, 5}}};
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(FormatName(format) + " " + std::to_string(c.from.width()) + "x"
                         + std::to_string(c.from.height()) + " to " + std::to_string(c.to.width()) + "x"
                         + std::to_string(c.to.height()));
            QImage target(c.to, QImage::Format_ARGB32_Premultiplied);
            const uchar* const memory = target.constBits();
            int worst = 0;
            for (int y = 0; y < c.from.height(); ++y) {
                for (int x = 0; x < c.from.width(); ++x) {
                    QImage source(c.from, format);
                    source.fill(Qt::black);
                    source.setPixel(x, y, qRgb(255, 255, 255));
                    ASSERT_TRUE(ScaleDownInto(source, target));
                    ASSERT_EQ(target.constBits(), memory) << "drawn into the target's own memory";
                    for (int ty = 0; ty < c.to.height(); ++ty) {
                        for (int tx = 0; tx < c.to.width(); ++tx) {
                            const double part = Covered(x, tx, c.from.width(), c.to.width())
                                * Covered(y, ty, c.from.height(), c.to.height());
                            const QRgb pixel = target.pixel(tx, ty);
                            worst = std::max({worst, std::abs(qRed(pixel) - int(std::lround(255 * part))),
                                              std::abs(qGreen(pixel) - qRed(pixel)),
                                              std::abs(qBlue(pixel) - qRed(pixel)), 255 - qAlpha(pixel)});
                        }
                    }
                }
            }
            EXPECT_LE(worst, 1);
        }
    }
}

TEST(ScaleDownInto, TranslucentPixelsAreAveragedPremultiplied)
{
    // Opaque red, nothing, half-covering blue and opaque white (premultiplied, as stored): their
    // mean as they are stored, in which the pixel that covers nothing adds nothing but its lack of
    // coverage. Means of the colours apart from their coverage would count its black as much as red.
    QImage source(2, 2, QImage::Format_ARGB32_Premultiplied);
    source.setPixel(0, 0, qRgba(255, 0, 0, 255));
    source.setPixel(1, 0, qRgba(0, 0, 0, 0));
    source.setPixel(0, 1, qRgba(0, 0, 128, 128));
    source.setPixel(1, 1, qRgba(255, 255, 255, 255));
    QImage target(1, 1, QImage::Format_ARGB32_Premultiplied);
    ASSERT_TRUE(ScaleDownInto(source, target));
    const QRgb mean = target.pixel(0, 0);
    EXPECT_NEAR(qRed(mean), (255 + 255) / 4.0, 1);
    EXPECT_NEAR(qGreen(mean), 255 / 4.0, 1);
    EXPECT_NEAR(qBlue(mean), (128 + 255) / 4.0, 1);
    EXPECT_NEAR(qAlpha(mean), (255 + 128 + 255) / 4.0, 1);
}

TEST(ScaleDownInto, LeavesTheTargetAloneWhenItCannotReadTheSourceOrWouldEnlarge)
{
    const QImage page(40, 30, QImage::Format_ARGB32_Premultiplied);
    const struct {
        const char* what;
        QImage source;
        QImage::Format targetFormat;
        QSize targetSize;
    } cases[] = {
        {"wider", page, QImage::Format_ARGB32_Premultiplied, {41, 10}},
        {"higher", page, QImage::Format_ARGB32_Premultiplied, {10, 31}},
        {"straight alpha", page.convertToFormat(QImage::Format_ARGB32), QImage::Format_ARGB32_Premultiplied, {20, 15}},
        {"grey", page.convertToFormat(QImage::Format_Grayscale8), QImage::Format_ARGB32_Premultiplied, {20, 15}},
        {"no source", QImage(), QImage::Format_ARGB32_Premultiplied, {20, 15}},
        {"an opaque target", page, QImage::Format_RGB32, {20, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage target(c.targetSize, c.targetFormat);
        target.fill(Qt::magenta);
        const QImage before = target.copy();
        EXPECT_FALSE(ScaleDownInto(c.source, target));
        EXPECT_EQ(target, before);
    }
    QImage none;
    EXPECT_FALSE(ScaleDownInto(page, none));
}
