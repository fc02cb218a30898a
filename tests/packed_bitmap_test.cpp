// Page bitmaps packed while no page shows them come back with the very pixels they had, over the
// image pool's memory when it has some, and a bitmap that would not pack well is left as it is.
#include "render/PackedBitmap.h"
#include "render/PageImagePool.h"

#include "support/QtTestApplication.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Lirvo;

namespace {

QImage Image(int width, int height, const std::function<void(QImage&)>& draw,
             QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(width, height, format);
    image.fill(Qt::white);
    draw(image);
    return image;
}

// Antialiased text and lines on paper, as a page of a manual looks.
void Text(QImage& image)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(20, 20, 20));
    for (int y = 20; y < image.height() - 10; y += 18)
        painter.drawText(10, y, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
    painter.setPen(QPen(QColor(0, 90, 200), 1.5));
    painter.drawLine(QPointF(5, 5), QPointF(image.width() - 5.5, image.height() - 7.25));
}

// Distinct pixels on the first `rows` rows (all of them by default), as a photograph has.
void Noise(QImage& image, int rows = -1)
{
    QRandomGenerator random(42);
    for (int y = 0; y < (rows < 0 ? image.height() : rows); ++y) {
        auto* const line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
}

} // namespace

TEST(PackedBitmap, PixelsComeBackExactly)
{
    LirvoTest::EnsureApplication();
    const struct {
        std::string name;
        QImage image;
    } cases[] = {
        {"blank page", Image(413, 533, [](QImage&) {})},
        {"text", Image(613, 401, Text)},
        {"one column", Image(1, 300, [](QImage& i) { i.setPixel(0, 150, 0xff123456u); })},
        // In every row a run of two (too short to be worth a token), one of three and a lone pixel,
        // then paper to the row's end, the last one reaching the last pixel of the image.
        {"short runs",
         Image(37, 5, [](QImage& i) {
             for (int y = 0; y < 5; ++y) {
                 for (int x : {0, 1})
                     i.setPixel(x, y, 0xff102030u + uint32_t(y));
                 for (int x : {2, 3, 4})
                     i.setPixel(x, y, 0xff405060u);
                 i.setPixel(5, y, 0xff000000u);
             }
         })},
        {"opaque colour format", Image(64, 48, Text, QImage::Format_RGB32)},
    };
    const auto pool = PageImagePool::Create();
    std::vector<uint32_t> scratch; // one buffer for all, as the cache packs page after page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PackedBitmap> packed = PackedBitmap::Pack(c.image, scratch);
        ASSERT_TRUE(packed.has_value());
        EXPECT_LE(packed->bytes(), size_t(c.image.sizeInBytes()) / 2);
        const QImage back = packed->Unpack(*pool);
        EXPECT_EQ(back.format(), c.image.format());
        EXPECT_EQ(back.size(), c.image.size());
        EXPECT_TRUE(back == c.image) << "every pixel as it was";
    }
    const std::optional<PackedBitmap> text = PackedBitmap::Pack(Image(613, 401, Text), scratch);
    ASSERT_TRUE(text.has_value());
    EXPECT_LT(text->bytes(), size_t(613 * 401 * 4) / 3) << "a page of text packs to a small part of its size";
}

TEST(PackedBitmap, WhatWouldNotPackToHalfOrHasAnotherLayoutIsRefused)
{
    LirvoTest::EnsureApplication();
    std::vector<uint32_t> scratch;
    EXPECT_FALSE(PackedBitmap::Pack(Image(300, 200, [](QImage& i) { Noise(i); }), scratch))
        << "a photograph's worth of distinct pixels";
    // 32 MiB with a photograph over its top 30%: under half, but above the largest packed form.
    EXPECT_FALSE(PackedBitmap::Pack(Image(4096, 2048, [](QImage& i) { Noise(i, 2048 * 3 / 10); }), scratch));
    EXPECT_LE(scratch.capacity() * sizeof(uint32_t), PackedBitmap::MaxBytes) << "the buffer stays small";
    EXPECT_FALSE(PackedBitmap::Pack(QImage(), scratch));
    EXPECT_FALSE(PackedBitmap::Pack(Image(1, 1, [](QImage&) {}), scratch)) << "a header and a pixel: twice its size";
    EXPECT_FALSE(PackedBitmap::Pack(Image(30, 20, Text, QImage::Format_RGB888), scratch)) << "three bytes a pixel";
    EXPECT_FALSE(PackedBitmap::Pack(Image(30, 20, Text, QImage::Format_Mono), scratch));
    // Rows with padding after the pixels, as an image over foreign memory may have.
    std::vector<uint32_t> memory(12 * 10, 0xffffffffu);
    EXPECT_FALSE(PackedBitmap::Pack(QImage(reinterpret_cast<const uchar*>(memory.data()), 10, 10, 12 * 4,
                                           QImage::Format_ARGB32_Premultiplied),
                                    scratch));
}

TEST(PackedBitmap, UnpacksOverThePoolsIdleMemory)
{
    LirvoTest::EnsureApplication();
    const QImage page = Image(200, 150, Text);
    std::vector<uint32_t> scratch;
    const std::optional<PackedBitmap> packed = PackedBitmap::Pack(page, scratch);
    ASSERT_TRUE(packed.has_value());

    const auto pool = PageImagePool::Create();
    const uchar* lent = nullptr;
    {
        QImage earlier = pool->Take(200, 150);
        ASSERT_FALSE(earlier.isNull());
        earlier.fill(Qt::black); // what the memory held before must not show through
        lent = earlier.constBits();
    }
    ASSERT_GT(pool->idleBytes(), 0u);
    const QImage back = packed->Unpack(*pool);
    EXPECT_EQ(back.constBits(), lent) << "drawn over the memory the pool had";
    EXPECT_EQ(pool->idleBytes(), 0u);
    EXPECT_TRUE(back == page);
}
