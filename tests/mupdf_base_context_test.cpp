/*
 * Tests the MuPDF base context and its clones. The lock callbacks must lock and unlock only the
 * mutex with the given number, and the base context must clone and open image files as well as
 * PDFs. Neither the base nor a clone may print MuPDF messages. StderrCapture sends file descriptor
 * 2 into a file, and ProvokeErrors opens a PDF whose page tree claims five pages but holds two, so
 * MuPDF has errors to report while the output is watched.
 */
#include "PdfFixtures.h"
#include "render/MuPdfBaseContext.h"
#include "render/PageGeometry.h"
#include "render/PdfTabInfo.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <future>
#include <mutex>
#include <unistd.h>

using namespace Lirvo;

namespace {

// Captures everything written to file descriptor 2 while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString& path) : path_(path)
    {
        // Flush first, so output buffered before the capture goes to the real stderr and not into
        // the file.
        std::fflush(stderr);
        // Keep a duplicate of the original descriptor so finish() can put it back.
        saved_ = dup(2);
        FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
        dup2(fileno(file), 2);
        // Descriptor 2 now holds its own duplicate of the file, so closing the FILE does not end
        // the capture.
        std::fclose(file);
    }
    QByteArray finish()
    {
        // Flush before restoring, so buffered writes land in the capture file.
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        QFile file(path_);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    QString path_;
    int saved_ = -1;
};

bool TryLockElsewhere(std::mutex& m)
{
    // std::launch::async runs the lock attempt on another thread, because calling try_lock on a
    // std::mutex the calling thread already owns is undefined.
    return std::async(std::launch::async, [&m] {
               if (!m.try_lock())
                   return false;
               m.unlock();
               return true;
           })
        .get();
}

// Opens a document and bounds page 3 of a tree that has two, with the given context.
void ProvokeErrors(fz_context* context, const std::string& lyingPdf)
{
    fz_document* volatile document = nullptr;
    fz_try(context) {
        document = fz_open_document(context, lyingPdf.c_str());
    }
    fz_catch(context) {
    }
    // fz_catch swallows the open failure, so this assertion is what stops the helper.
    ASSERT_NE(document, nullptr);
    // The page asked for does not exist, which makes MuPDF report an error, yet the result still
    // holds bounds for the two real pages.
    const auto bounds = LoadPageBounds(context, document, 3);
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->size(), 2u);
    fz_drop_document(context, document);
}

} // namespace

TEST(MuPdfBaseContext, LockCallbacksLockTheNumberedMutex)
{
    std::array<std::mutex, 3> mutexes;
    for (int lock = 0; lock < 3; ++lock) {
        SCOPED_TRACE(lock);
        MuPdfLock(mutexes.data(), lock);
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(TryLockElsewhere(mutexes[other]), other != lock) << other;
        MuPdfUnlock(mutexes.data(), lock);
        EXPECT_TRUE(TryLockElsewhere(mutexes[lock]));
    }
}

TEST(MuPdfBaseContext, CreatesALockedContextThatClones)
{
    MuPdfBaseContext mu;
    ASSERT_TRUE(mu);
    ASSERT_NE(mu.context(), nullptr);
    // MuPDF refuses to clone a context without lock callbacks.
    MuPdfClone clone = CloneContext(mu.context());
    EXPECT_TRUE(clone);
    EXPECT_NE(clone.get(), mu.context());
    EXPECT_FALSE(CloneContext(nullptr));
}

TEST(MuPdfBaseContext, EveryDocumentHandlerIsRegistered)
{
    // Not only PDF: an image file opens as a one-page document.
    QTemporaryDir dir;
    const QString png = dir.filePath("page.png");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    MuPdfBaseContext mu;
    PdfTabInfo tab(mu.context(), png.toStdString());
    EXPECT_EQ(fz_count_pages(mu.context(), tab.document), 1);
}

TEST(MuPdfBaseContext, MuPdfMessagesStayQuietInTheBaseAndInClones)
{
    QTemporaryDir dir;
    const std::string lying = dir.filePath("lying.pdf").toStdString();
    LirvoTest::WriteBytes(lying, LirvoTest::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >>",
                                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
                                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}));
    {
        // The capture works: a context left with MuPDF's default prints reports the missing page.
        StderrCapture capture(dir.filePath("control.txt"));
        // This context keeps MuPDF's default message callbacks and serves as the control.
        fz_context* loud = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        fz_register_document_handlers(loud);
        ProvokeErrors(loud, lying);
        fz_drop_context(loud);
        EXPECT_FALSE(capture.finish().isEmpty());
    }
    // One capture spans both the base context and its clone.
    StderrCapture capture(dir.filePath("quiet.txt"));
    {
        MuPdfBaseContext mu;
        ProvokeErrors(mu.context(), lying);
        MuPdfClone clone = CloneContext(mu.context());
        ProvokeErrors(clone.get(), lying);
    }
    EXPECT_EQ(capture.finish(), QByteArray());
}
