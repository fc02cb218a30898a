// What a print job borrows from the bitmap cache: while a page is encoded, the loan covers the page in
// hand, the next page being rendered and what the encoder will hold once the page is encoded.
#include "RenderFixtures.h"
#include "platform/CoroutineScope.h"
#include "platform/UiDispatcher.h"
#include "render/BitmapCache.h"
#include "viewer/JpegEncoder.h"
#include "viewer/PrintRequest.h"

#include "support/PrintedPdf.h"
#include "support/QtTestApplication.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Lirvo;
using LirvoTest::TabFixture;

namespace {

TEST(PrintJobLoan, WhileAPageIsEncodedTheLoanCoversBothPageImagesAndWhatTheEncoderWillHold)
{
    LirvoTest::EnsureApplication();
    TabFixture fx{3, {0, 0, 300, 400}};
    UiDispatcher dispatcher;
    QThreadPool pool;
    CoroutineScope scope(dispatcher, pool);
    BitmapCache cache;
    // A wanted bitmap takes the whole budget (the cache charges 4 bytes a pixel whatever the storage),
    // so every step that borrows more asks for room, and the loan can be read there.
    constexpr int32_t Level = 17185;
    cache.SetProtection(fx.tab->documentId, 0, 0, 0, {Level});
    cache.Put({fx.tab->documentId, 0, 0, Level}, std::make_shared<const QImage>(8192, 8192, QImage::Format_Mono));
    ASSERT_EQ(cache.usedBytes(), cache.budgetBytes());
    std::vector<int64_t> loans;
    cache.setRoomWanted([&] { loans.push_back(cache.lentBytes()); });

    PrintRequest request(fx.tab, scope, cache, [&] { return fx.mu.context(); });
    const QString output = fx.dir.filePath(QStringLiteral("printed.pdf"));
    request.printer().setOutputFormat(QPrinter::PdfFormat);
    request.printer().setOutputFileName(output);
    request.printer().setResolution(150);
    std::optional<PrintOutcome> outcome;
    request.PrintAsync({}, {}, {}, [&](const PrintOutcome& ended) { outcome = ended; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
    ASSERT_TRUE(outcome->completed) << outcome->message.toStdString();
    EXPECT_EQ(cache.lentBytes(), 0);

    // Every page has one size: the encoder holds no more for the next page than for the first.
    const std::vector<LirvoTest::SheetImage> sheets = LirvoTest::SheetImages(output);
    ASSERT_EQ(sheets.size(), 3u);
    const QSize pixels = sheets[0].pixels;
    ASSERT_FALSE(pixels.isEmpty());
    const int64_t pageImageBytes = int64_t(pixels.width()) * pixels.height() * 4;
    const int64_t encoderBytes
        = int64_t(JpegEncoder().bytesToEncode(QImage(pixels, QImage::Format_ARGB32_Premultiplied)));
    ASSERT_FALSE(loans.empty());
    EXPECT_GE(*std::max_element(loans.begin(), loans.end()), 2 * pageImageBytes + encoderBytes)
        << "page image: " << pageImageBytes << " bytes, encoder: " << encoderBytes;
    scope.close(); // before the tab and its context go
}

} // namespace
