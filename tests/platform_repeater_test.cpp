#include "platform/PageElement.h"
#include "platform/PageRepeater.h"
#include "platform/PageScroller.h"
#include "platform/RepeaterLayout.h"

#include "render/MuPdfBaseContext.h"
#include "render/PageImagePool.h"
#include "render/PageRenderer.h"
#include "render/PdfTabInfo.h"
#include "render/ScaleLevel.h"

#include "support/MappedRange.h"
#include "support/PdfFixtures.h"
#include "support/QtTestApplication.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace Lirvo;

namespace {

// A column of equal items: item k at y = k × (height + gap), x = 0.
class ColumnLayout : public RepeaterLayout {
public:
    QSizeF layoutItems(double availableWidth) override
    {
        ++passes;
        lastWidth = availableWidth;
        return QSizeF(width, count > 0 ? count * (height + gap) - gap : 0.0);
    }
    qsizetype rectCount() const override { return count; }
    QRectF itemRect(qsizetype index) const override { return QRectF(0, index * (height + gap), width, height); }

    qsizetype count = 0;
    double width = 400, height = 200, gap = 10;
    int passes = 0;
    double lastWidth = 0;
};

std::vector<qsizetype> range(qsizetype first, qsizetype last)
{
    std::vector<qsizetype> result;
    for (qsizetype i = first; i <= last; ++i)
        result.push_back(i);
    return result;
}

std::shared_ptr<const QImage> solid(QColor colour, QSize size = QSize(40, 20))
{
    auto image = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    image->fill(colour);
    return image;
}

// Waves across (red) and down (green) with a period of 40 pixels, and a ramp (blue): smooth enough
// that two ways of scaling it agree closely, steep enough that a pixel of shift shows.
std::shared_ptr<const QImage> waves(QSize size)
{
    auto image = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    const double step = 2 * M_PI / 40;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image->setPixel(x, y, qRgb(int(128 + 100 * std::sin(x * step)), int(128 + 100 * std::sin(y * step)),
                                       x * 255 / size.width()));
        }
    }
    return image;
}

// How far two images of one size are apart within `area`, over every colour channel.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference difference(const QImage& a, const QImage& b, const QRect& area)
{
    Difference d;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int channel : {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))}) {
                d.largest = std::max(d.largest, channel);
                d.mean += channel;
            }
        }
    }
    d.mean /= std::max(3.0 * area.width() * area.height(), 1.0);
    return d;
}

int largestDifference(const QImage& a, const QImage& b, const QRect& area)
{
    return difference(a, b, area).largest;
}

// Black lines a pixel wide every `period` pixels across and down on white: a reduction that samples
// between pixels loses some of them.
std::shared_ptr<const QImage> grid(QSize size, int period)
{
    auto image = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::white);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (x % period == 0 || y % period == 0)
                image->setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return image;
}

// A 300 x 200 pt page of small black text, line under line, and MuPDF to draw it at any scale.
class TextPage {
public:
    TextPage()
    {
        std::string content = "BT /F1 7 Tf 8.5 TL 6 192 Td\n";
        for (int line = 0; line < 22; ++line)
            content += "(Sphinx of black quartz, judge my vow: 0123456789 WAVY lilt) '\n";
        content += "ET\n";
        const std::string path = dir.filePath("text.pdf").toStdString();
        LirvoTest::WriteBytes(path, LirvoTest::RawPdf({
                                        "<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] "
                                        "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                        LirvoTest::StreamObject("", content),
                                    }));
        tab = std::make_unique<PdfTabInfo>(mu.context(), path);
    }

    // The page at `scale` pixels a point: 300 x scale by 200 x scale pixels.
    QImage draw(double scale) const
    {
        return RenderPageToSoftwareBitmap(CloneContext(mu.context()), tab->document, 0, fz_rect{0, 0, 300, 200},
                                          ScaleToLevel(scale), 0);
    }

private:
    QTemporaryDir dir;
    MuPdfBaseContext mu;
    std::unique_ptr<PdfTabInfo> tab; // goes before the context
};

class RepeaterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LirvoTest::EnsureApplication(); }

    void SetUp() override
    {
        scroller.setFrameShape(QFrame::NoFrame);
        scroller.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller.resize(400, 300);
        scroller.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroller));
        repeater->setLayout(&layout);
        QObject::connect(repeater, &PageRepeater::elementPrepared, [this](qsizetype index, PageElement* element) {
            prepared.push_back(index);
            EXPECT_EQ(element->index(), index);
            EXPECT_EQ(element->bitmap(), nullptr) << "an element never arrives with an old bitmap";
            seen.insert(element);
        });
        QObject::connect(repeater, &PageRepeater::elementClearing, [this](PageElement* element) {
            cleared.push_back(element->index());
        });
    }

    void TearDown() override
    {
        // The layout goes before the scroller (and with it the repeater).
        repeater->setLayout(nullptr);
    }

    // The viewport painted into an image at `ratio` device pixels per pixel, over `exposed` only
    // (the whole viewport by default) on a magenta ground.
    QImage paint(double ratio, QRect exposed = {})
    {
        const QRect all = scroller.viewport()->rect();
        QImage canvas(all.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::magenta);
        QPainter painter(&canvas);
        repeater->paintContent(painter, scroller, exposed.isNull() ? all : exposed);
        return canvas;
    }

    void bind(qsizetype count)
    {
        layout.count = count;
        repeater->setItemCount(count);
        repeater->updateLayout();
    }

    ColumnLayout layout;
    PageScroller scroller;
    PageRepeater* repeater = new PageRepeater(&scroller);
    std::vector<qsizetype> prepared, cleared;
    std::set<PageElement*> seen;
};

TEST_F(RepeaterTest, UpdateLayoutIsSynchronousAndRealisesOnlyItemsMeetingTheRealisationRect)
{
    bind(100);
    // Viewport 0..300, one viewport height of margin: -300..600. Items start every 210.
    EXPECT_EQ(repeater->realizedIndices(), range(0, 2));
    EXPECT_EQ(prepared, range(0, 2));
    EXPECT_NE(repeater->tryGetElement(2), nullptr);
    EXPECT_EQ(repeater->tryGetElement(3), nullptr);
    EXPECT_EQ(scroller.extent(), QSizeF(400, 100 * 210 - 10));
    EXPECT_EQ(layout.lastWidth, 400.0) << "the layout width is the viewport's";
}

TEST_F(RepeaterTest, ScrollingRecyclesElementsBeforeTheViewChangeIsReported)
{
    bind(100);
    prepared.clear();
    bool checkedInHandler = false;
    QObject::connect(&scroller, &PageScroller::viewChanged, [&](bool) {
        // The window's handler finds the new items realised.
        checkedInHandler = repeater->tryGetElement(10) != nullptr;
    });
    ASSERT_TRUE(scroller.changeView(std::nullopt, 2100.0, std::nullopt));
    // Visible 2100..2400, realisation 1800..2700: items 8..12 (item 8 ends at 1880, item 12 starts at 2520).
    EXPECT_EQ(repeater->realizedIndices(), range(8, 12));
    EXPECT_EQ(cleared, range(0, 2));
    EXPECT_EQ(prepared, range(8, 12));
    EXPECT_EQ(seen.size(), size_t(5)) << "three elements recycled, two created";
    ASSERT_TRUE(QTest::qWaitFor([&] { return checkedInHandler; }));
}

TEST_F(RepeaterTest, RealisationFollowsTheZoomInContentUnits)
{
    bind(100);
    ASSERT_TRUE(scroller.changeView(std::nullopt, 0.0, 0.5));
    // Visible content 0..600 at zoom 0.5, realisation -600..1200: items 0..5.
    EXPECT_EQ(repeater->realizedIndices(), range(0, 5));
    ASSERT_TRUE(scroller.changeView(std::nullopt, 4200.0, 2.0));
    // Visible content 2100..2250, realisation 1950..2400: items 9..11.
    EXPECT_EQ(repeater->realizedIndices(), range(9, 11));
}

TEST_F(RepeaterTest, NewItemsClearEveryElementAndRelayoutIsPosted)
{
    bind(10);
    PageElement* first = repeater->tryGetElement(0);
    ASSERT_NE(first, nullptr);
    first->setBitmap(solid(Qt::red));
    cleared.clear();
    prepared.clear();
    layout.count = 10;
    repeater->setItemCount(10); // the same length: still a new item list
    EXPECT_EQ(cleared, range(0, 2));
    EXPECT_TRUE(repeater->realizedIndices().empty());
    EXPECT_EQ(first->bitmap(), nullptr);
    const int passes = layout.passes;
    (void)QTest::qWaitFor([&] { return repeater->realizedIndices() == range(0, 2); }); // checked below
    EXPECT_EQ(repeater->realizedIndices(), range(0, 2)); // the posted layout pass
    EXPECT_EQ(layout.passes, passes + 1);
    EXPECT_EQ(prepared, range(0, 2));
}

TEST_F(RepeaterTest, ItemCountAndRectCountLimitEachOther)
{
    layout.count = 2;
    repeater->setItemCount(50);
    repeater->updateLayout();
    EXPECT_EQ(repeater->realizedIndices(), range(0, 1));
    layout.count = 50;
    repeater->setItemCount(1);
    repeater->updateLayout();
    EXPECT_EQ(repeater->realizedIndices(), range(0, 0));
    bind(0);
    EXPECT_TRUE(repeater->realizedIndices().empty());
    EXPECT_EQ(scroller.extent(), QSizeF(400, 0));
}

TEST_F(RepeaterTest, PaintsBitmapsScaledByTheZoomAndPlaceholdersElsewhere)
{
    layout.width = 200;
    bind(3);
    repeater->tryGetElement(0)->setBitmap(solid(Qt::red));
    QImage shot = scroller.viewport()->grab().toImage();
    // Item 0 is 200 wide, centred in 400: x 100..300, y 0..200.
    EXPECT_EQ(QColor(shot.pixel(200, 100)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(50, 100)), scroller.viewport()->palette().color(QPalette::Window));
    EXPECT_EQ(QColor(shot.pixel(200, 250)), QColor(Qt::white)) << "item 1 is a placeholder";
    // At zoom 2 the item covers 0..400 across and 0..400 down.
    ASSERT_TRUE(scroller.changeView(0.0, 0.0, 2.0));
    shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 290)), QColor(Qt::red));
    // A refreshed bitmap shows at once; the element's opacity is honoured.
    PageElement* element = repeater->tryGetElement(0);
    element->setBitmap(solid(Qt::blue));
    shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 290)), QColor(Qt::blue));
    element->setOpacity(0.0);
    shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 290)), scroller.viewport()->palette().color(QPalette::Window));
}

TEST_F(RepeaterTest, HugeContentPaintsTheVisiblePartOfAPage)
{
    layout.width = 400;
    layout.height = 1.0e9;
    bind(2);
    repeater->tryGetElement(0)->setBitmap(solid(Qt::green));
    ASSERT_TRUE(scroller.changeView(std::nullopt, 3.0e9 - 600, 3.0));
    const QImage shot = scroller.viewport()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(200, 150)), QColor(Qt::green));
}

TEST_F(RepeaterTest, TheScaledCopyPaintsWhatScalingWhilePaintingDid)
{
    bind(3);
    PageElement* element = repeater->tryGetElement(0);
    const struct {
        double ratio, zoom, offset;
    } cases[] = {{1, 1, 0}, {2, 1, 30}, {1.5, 0.75, 17.3}, {1.25, 1.3, 101.7}};
    for (const auto& c : cases) {
        ASSERT_TRUE(scroller.changeView(0.0, c.offset, c.zoom));
        const QSize device = (QSizeF(400, 200) * c.zoom * c.ratio).toSize();
        element->setBitmap(waves(device * 1.25)); // oversampled, as the page view renders
        // The first paint at a new size scales as it paints; the next one makes and uses the copy.
        const QImage before = paint(c.ratio);
        ASSERT_TRUE(element->scaledCopy().isNull()) << c.ratio;
        const QImage after = paint(c.ratio);
        ASSERT_EQ(element->scaledCopy().size(), device) << c.ratio;
        EXPECT_EQ(element->scaledCopy().devicePixelRatio(), 1.0);
        // A pixel of shift differs by about 20; the edges may round either way.
        const QRectF area = scroller.mapRectToViewport(QRectF(0, 0, 400, 200));
        const QRect page = QRectF(area.topLeft() * c.ratio, area.size() * c.ratio).toAlignedRect();
        EXPECT_LE(largestDifference(before, after, page.adjusted(1, 1, -1, -1) & after.rect()), 6) << c.ratio;
        EXPECT_EQ(largestDifference(before, after, QRect(0, page.bottom() + 2, after.width(), 20)), 0)
            << "the placeholder below stays as it was";
    }
}

TEST_F(RepeaterTest, AScaledCopyReducedManyTimesIsAsCloseToThePageAsASmoothScale)
{
    // The page takes 300 x 200 device pixels; its bitmap is `reduction` times that across and down.
    layout.width = 300;
    layout.height = 200;
    bind(3);
    // Memory of copies gone, as the page view lends it.
    const auto pool = PageImagePool::Create(size_t(4) << 20);
    const uchar* lent = nullptr;
    repeater->setImageSource([&](QSize size) {
        const QImage image = pool->Take(size.width(), size.height());
        lent = image.constBits();
        return image;
    });
    PageElement* element = repeater->tryGetElement(0);
    const TextPage text;
    const QImage drawnAtItsSize = text.draw(1.0);
    ASSERT_EQ(drawnAtItsSize.size(), QSize(300, 200));
    const struct {
        bool text;
        double reduction;
    } cases[] = {{true, 1.25}, {true, 3}, {true, 4}, {false, 1.25}, {false, 3}, {false, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.text ? "text reduced " : "grid reduced ") + std::to_string(c.reduction));
        const QSize size = (QSizeF(300, 200) * c.reduction).toSize();
        // A grid line every 7 pixels meets every phase of each reduction.
        const auto bitmap = c.text ? std::make_shared<const QImage>(text.draw(c.reduction)) : grid(size, 7);
        ASSERT_EQ(bitmap->size(), size);
        element->setBitmap(bitmap);
        paint(1);
        paint(1);
        const QImage& copy = element->scaledCopy();
        ASSERT_EQ(copy.size(), QSize(300, 200));
        EXPECT_EQ(copy.constBits(), lent) << "drawn over the memory the source lent";
        // Both average every pixel and may round apart. Sampling between pixels instead is off by 29 to
        // 169 at places, and by 1.8 to 79 on average.
        const QImage smooth = bitmap->scaled(copy.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Difference fromSmooth = difference(copy, smooth, copy.rect());
        EXPECT_LE(fromSmooth.largest, 3);
        EXPECT_LE(fromSmooth.mean, 0.5);
        if (c.text && c.reduction == std::floor(c.reduction)) {
            // MuPDF's own drawing at the copy's size anti-aliases the glyphs its own way: a smooth scale
            // is 61 and 4.1 from it (sampling: up to 187 and 14.4). At other reductions it also puts
            // them on other pixel edges.
            const Difference fromPage = difference(copy, drawnAtItsSize, copy.rect());
            EXPECT_LE(fromPage.largest, 80);
            EXPECT_LE(fromPage.mean, 5.0);
        }
    }
}

TEST_F(RepeaterTest, AScaledCopyGoesBackToTheSystemWithIt)
{
    bind(3);
    PageElement* element = repeater->tryGetElement(0);
    ASSERT_TRUE(scroller.changeView(0.0, 0.0, 3.0));
    // Twice: malloc would map the first copy apart and give it back, then keep the next in its heap.
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        SCOPED_TRACE(colour.name().toStdString());
        element->setBitmap(waves(QSize(1200, 600) * 2 * 1.25));
        paint(2);
        paint(2);
        const QImage& copy = element->scaledCopy();
        ASSERT_EQ(copy.size(), QSize(1200, 600) * 2);
        const void* memory = copy.constBits();
        const size_t bytes = size_t(copy.sizeInBytes());
        ASSERT_TRUE(LirvoTest::AnyPageMapped(memory, bytes));
        element->setBitmap(solid(colour)); // lets the copy go
        EXPECT_FALSE(LirvoTest::AnyPageMapped(memory, bytes));
    }
}

TEST_F(RepeaterTest, APageGetsItsScaledCopyWhenTheImageSourceHasNoRoomForIt)
{
    bind(3);
    repeater->setImageSource([](QSize) { return QImage(); });
    PageElement* element = repeater->tryGetElement(0);
    element->setBitmap(waves(QSize(1000, 500)));
    paint(2);
    paint(2);
    EXPECT_EQ(element->scaledCopy().size(), QSize(800, 400)) << "repaints need not scale the bitmap again";
}

TEST_F(RepeaterTest, APartialExposePaintsItsPartFromTheSameCopy)
{
    bind(3);
    PageElement* element = repeater->tryGetElement(0);
    element->setBitmap(waves(QSize(1000, 500)));
    for (const double ratio : {1.0, 2.0}) {
        paint(ratio);
        const QImage whole = paint(ratio);
        const qint64 copy = element->scaledCopy().cacheKey();
        const QRect exposed(30, 150, 200, 40); // across the page's lower edge at 200
        const QImage part = paint(ratio, exposed);
        EXPECT_EQ(element->scaledCopy().cacheKey(), copy) << ratio;
        const QRect inside(exposed.topLeft() * ratio, exposed.size() * ratio);
        EXPECT_EQ(largestDifference(whole, part, inside), 0) << ratio;
        // Painting may spill a pixel over the expose's edges (the painter's clip keeps it in place).
        const int beyond = int(3 * ratio);
        EXPECT_EQ(QColor(part.pixel(inside.left() - beyond, inside.top())), QColor(Qt::magenta)) << "left of it";
        EXPECT_EQ(QColor(part.pixel(inside.left(), inside.top() - beyond)), QColor(Qt::magenta)) << "above it";
    }
}

TEST_F(RepeaterTest, RepaintsReuseTheCopyUntilTheBitmapOrTheSizeChanges)
{
    bind(100);
    PageElement* element = repeater->tryGetElement(0);
    QWidget* viewport = scroller.viewport();
    const double ratio = viewport->devicePixelRatioF();
    const QSize device = (QSizeF(400, 200) * ratio).toSize();
    const QSize oversampled = device * 1.25; // as the page view renders
    element->setBitmap(solid(Qt::red, oversampled));
    viewport->grab();
    QImage shot = viewport->grab().toImage();
    ASSERT_EQ(element->scaledCopy().size(), device);
    const qint64 copy = element->scaledCopy().cacheKey();
    EXPECT_EQ(QColor(shot.pixel(200 * ratio, 100 * ratio)), QColor(Qt::red));
    viewport->grab();
    element->setOpacity(0.5);
    element->setOpacity(1.0);
    viewport->grab();
    EXPECT_EQ(element->scaledCopy().cacheKey(), copy) << "repaints and opacity leave the copy as it is";

    element->setBitmap(solid(Qt::blue, oversampled));
    EXPECT_TRUE(element->scaledCopy().isNull()) << "a new bitmap drops the old copy at once";
    shot = viewport->grab().toImage();
    EXPECT_EQ(element->scaledCopy().size(), device) << "the size held still: the copy is made at once";
    EXPECT_EQ(QColor(shot.pixel(200 * ratio, 100 * ratio)), QColor(Qt::blue));
    EXPECT_EQ(QColor(element->scaledCopy().pixel(10, 10)), QColor(Qt::blue));

    ASSERT_TRUE(scroller.changeView(0.0, 0.0, 0.5));
    shot = viewport->grab().toImage();
    EXPECT_TRUE(element->scaledCopy().isNull()) << "a size seen once is not copied";
    EXPECT_EQ(QColor(shot.pixel(200 * ratio, 50 * ratio)), QColor(Qt::blue));
    viewport->grab();
    EXPECT_EQ(element->scaledCopy().size(), device / 2);

    ASSERT_TRUE(scroller.changeView(0.0, 0.0, 3.0)); // 1200 x 600: larger than the bitmap
    viewport->grab();
    shot = viewport->grab().toImage();
    EXPECT_TRUE(element->scaledCopy().isNull()) << "no copy larger than the bitmap";
    EXPECT_EQ(QColor(shot.pixel(200 * ratio, 100 * ratio)), QColor(Qt::blue));

    ASSERT_TRUE(scroller.changeView(0.0, 0.0, 1.0));
    viewport->grab();
    viewport->grab();
    ASSERT_FALSE(element->scaledCopy().isNull());
    ASSERT_TRUE(scroller.changeView(std::nullopt, 5000.0, std::nullopt));
    ASSERT_EQ(repeater->tryGetElement(0), nullptr);
    EXPECT_TRUE(element->scaledCopy().isNull()) << "a recycled element keeps no copy";
}

// The viewport's paint events, by the rectangle they ask for.
class PaintLog : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    std::vector<QRect> rects;
};

TEST_F(RepeaterTest, ScrollingMovesWhatIsShownAndPaintsOnlyWhatCameIntoView)
{
    QObject::connect(repeater, &PageRepeater::elementPrepared, [](qsizetype, PageElement* element) {
        element->setBitmap(waves(QSize(500, 250)));
    });
    bind(100);
    QWidget* viewport = scroller.viewport();
    PaintLog log;
    viewport->installEventFilter(&log);
    const QRect all = viewport->rect();
    // What the window shows (its backing store, painted piece by piece) against the viewport painted
    // whole now.
    const auto showsWhatAWholePaintDoes = [&] {
        const auto* store = dynamic_cast<const QImage*>(scroller.backingStore()->paintDevice());
        const QImage whole = viewport->grab().toImage();
        if (!store)
            return false;
        const QImage shown =
            store->copy(QRect(viewport->mapTo(&scroller, QPoint()) * whole.devicePixelRatio(), whole.size()));
        return largestDifference(shown, whole, whole.rect()) <= 6;
    };
    QCoreApplication::processEvents();
    ASSERT_TRUE(showsWhatAWholePaintDoes());

    const auto notch = [&](int angle) {
        QWheelEvent event(QPointF(200, 150), QPointF(viewport->mapToGlobal(QPoint(200, 150))), QPoint(),
                          QPoint(0, angle), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
        log.rects.clear();
        QCoreApplication::processEvents();
    };
    const int step = int(QApplication::wheelScrollLines() * 16); // one notch scrolls this far
    for (int i = 0; i < 12; ++i) { // across the edges of several pages
        notch(-120);
        ASSERT_EQ(log.rects, std::vector<QRect>{QRect(0, all.height() - step, all.width(), step)}) << i;
        ASSERT_TRUE(showsWhatAWholePaintDoes()) << i;
    }
    notch(120);
    EXPECT_EQ(log.rects, std::vector<QRect>{QRect(0, 0, all.width(), step)});
    EXPECT_TRUE(showsWhatAWholePaintDoes());

    // A page that changes just before a move is shown changed where it moved to.
    repeater->tryGetElement(repeater->realizedIndices()[1])->setBitmap(solid(Qt::darkCyan, QSize(500, 250)));
    notch(-120);
    EXPECT_TRUE(showsWhatAWholePaintDoes());

    // A move by part of a pixel, and a zoom, paint the whole viewport.
    ASSERT_TRUE(scroller.changeView(std::nullopt, scroller.verticalOffset() + 10.5, std::nullopt));
    log.rects.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.rects, std::vector<QRect>{all});
    EXPECT_TRUE(showsWhatAWholePaintDoes());
    ASSERT_TRUE(scroller.changeView(std::nullopt, std::nullopt, 1.25));
    log.rects.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.rects, std::vector<QRect>{all});
    EXPECT_TRUE(showsWhatAWholePaintDoes());
}

TEST(RepeaterLayoutRule, RealisationEdgesTouchAndDegenerateRectsRealiseAll)
{
    struct Layout : RepeaterLayout {
        QSizeF layoutItems(double) override { return {}; }
        qsizetype rectCount() const override { return 0; }
        QRectF itemRect(qsizetype) const override { return {}; }
    } rule;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QRectF item, realization;
        bool expected;
    } cases[] = {
        {{0, 0, 10, 100}, {0, 100, 10, 50}, true},   // bottom on the top edge
        {{0, 200, 10, 100}, {0, 100, 10, 100}, true}, // top on the bottom edge
        {{0, 0, 10, 99}, {0, 100, 10, 50}, false},
        {{0, 201, 10, 100}, {0, 100, 10, 100}, false},
        {{0, 0, 10, 10}, {0, 500, 10, 0}, true},      // zero height
        {{0, 0, 10, 10}, {0, nan, 10, 10}, true},
        {{0, 0, 10, 10}, {0, 500, 10, inf}, true},
        {{500, 0, 10, 10}, {0, 0, 10, 10}, true},     // X is not looked at
    };
    for (const Case& c : cases)
        EXPECT_EQ(rule.isRealized(c.item, c.realization), c.expected) << c.item.y() << " " << c.realization.y();
}

} // namespace
