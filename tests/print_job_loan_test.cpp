// What a print job borrows from the bitmap cache: while a page is encoded, the loan covers the page in
// hand, the next page being rendered and what the encoder will hold once the page is encoded; the cache
// is told once that its room is back, when the job has let go of all of it.
#include "RenderFixtures.h"
#include "platform/CoroutineScope.h"
#include "platform/UiDispatcher.h"
#include "render/BitmapCache.h"
#include "viewer/JpegEncoder.h"
#include "viewer/PrintRequest.h"

#include "support/FailingPagePdf.h"
#include "support/PrintedPdf.h"
#include "support/QtTestApplication.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Lirvo;
using LirvoTest::TabFixture;

namespace {

// Prints every page of `request` at 150 dpi into the PDF file `output`, and waits for the job's end.
std::optional<PrintOutcome> PrintIntoFile(PrintRequest& request, const QString& output,
                                          PrintRequest::ProgressFunction progress = {})
{
    request.printer().setOutputFormat(QPrinter::PdfFormat);
    request.printer().setOutputFileName(output);
    request.printer().setResolution(150);
    std::optional<PrintOutcome> outcome;
    request.PrintAsync({}, std::move(progress), {}, [&](const PrintOutcome& ended) { outcome = ended; });
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 60000); // a job that never ends: no outcome
    return outcome;
}

// How many threads of this process other than the calling one are named `name`. A thread starts with
// the name of the thread that starts it: the print encoder's helpers take the UI thread's.
int OtherThreadsNamed(const QByteArray& name)
{
    int count = 0;
    const QString self = QString::number(gettid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (task != self && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// Names the calling thread for as long as it lives.
class ScopedThreadName {
public:
    explicit ScopedThreadName(const char* name)
    {
        prctl(PR_GET_NAME, before);
        prctl(PR_SET_NAME, name);
    }
    ~ScopedThreadName() { prctl(PR_SET_NAME, before); }
    ScopedThreadName(const ScopedThreadName&) = delete;
    ScopedThreadName& operator=(const ScopedThreadName&) = delete;

private:
    char before[16] = {};
};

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
    const std::optional<PrintOutcome> outcome = PrintIntoFile(request, output);
    ASSERT_TRUE(outcome.has_value());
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

TEST(PrintJobLoan, TheCacheIsToldOnceThatItsRoomIsBackWhenTheJobHasLetGoOfAllOfIt)
{
    LirvoTest::EnsureApplication();
    const fz_rect bounds{0, 0, 300, 400};
    struct Case {
        const char* name;
        int failing; // 0-based; below 0: none
        const char* told; // null: nothing
    } cases[] = {
        {"every page prints", -1, nullptr},
        {"page 1 fails: the loan falls to nothing before page 2 borrows", 0, "page 1 could not be printed"},
        {"page 2 fails", 1, "page 2 could not be printed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("job.pdf"));
        const std::vector<QColor> colours = {Qt::red, Qt::green, Qt::blue};
        if (c.failing >= 0) {
            ASSERT_NO_FATAL_FAILURE(LirvoTest::WritePagesWithFailingPdf(path, colours, c.failing));
        } else {
            LirvoTest::WritePagesPdf(QFile::encodeName(path).toStdString(), colours, bounds);
        }
        MuPdfBaseContext mu;
        const std::shared_ptr<PdfTabInfo> tab
            = LirvoTest::OpenTab(mu.context(), QFile::encodeName(path).toStdString(), 3, bounds);
        UiDispatcher dispatcher;
        QThreadPool pool;
        CoroutineScope scope(dispatcher, pool);
        BitmapCache cache;

        // The job's encoder is made on this thread: its helper threads carry this name until it goes.
        constexpr const char* JobThread = "lirvo-print-job";
        const ScopedThreadName named(JobThread);
        int encoderHelpers = 0;
        int roomReturned = 0;
        bool encoderGone = true;
        cache.setRoomReturned([&] {
            ++roomReturned;
            // A helper that was joined may still be listed for a moment; one that lives stays listed.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (OtherThreadsNamed(JobThread) > 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            encoderGone = encoderGone && OtherThreadsNamed(JobThread) == 0;
        });

        PrintRequest request(tab, scope, cache, [&] { return mu.context(); });
        const std::optional<PrintOutcome> outcome
            = PrintIntoFile(request, dir.filePath(QStringLiteral("printed.pdf")), [&](int, int) {
                  encoderHelpers = std::max(encoderHelpers, OtherThreadsNamed(JobThread));
              });
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->completed);
        if (c.told) {
            EXPECT_TRUE(outcome->message.contains(QLatin1String(c.told))) << outcome->message.toStdString();
        } else {
            EXPECT_TRUE(outcome->message.isEmpty()) << outcome->message.toStdString();
        }
        ASSERT_GT(encoderHelpers, 0) << "the encoder's helper threads are seen while the job runs";
        EXPECT_EQ(roomReturned, 1);
        EXPECT_TRUE(encoderGone) << "the room came back while the encoder still held its buffers";
        EXPECT_EQ(cache.lentBytes(), 0);
        scope.close(); // before the tab and its context go
    }
}

} // namespace
