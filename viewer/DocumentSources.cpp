#include "platform/FilePaths.h"
#include "platform/LocalFileUrl.h"
#include "viewer/Activation.h"
#include "viewer/MainWindow.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace Lirvo {

bool MainWindow::IsPdfFile(const QByteArray& path)
{
    return HasPdfExtension(path);
}

void MainWindow::OpenButton_Click()
{
    fileDialog.pickPdfFile([window = QPointer<MainWindow>(this)](const QByteArray& path) {
        if (window && !path.isEmpty())
            window->OpenFileAsync(path);
    });
}

void MainWindow::EmptyTabPanel_DragOver(QDragMoveEvent* event)
{
    // Any local files are welcome while dragging; which of them is a PDF is decided on the drop. Links
    // to other places (https:, ftp:) name nothing this program can open.
    const QMimeData* data = event->mimeData();
    const QList<QUrl> urls = data && data->hasUrls() ? data->urls() : QList<QUrl>();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        ui.DropHint->setVisible(true);
    } else {
        event->ignore();
    }
}

void MainWindow::EmptyTabPanel_DragLeave()
{
    ui.DropHint->setVisible(false);
}

void MainWindow::EmptyTabPanel_Drop(QDropEvent* event)
{
    const QList<QUrl> items = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    ui.DropHint->setVisible(false);
    // The first dropped PDF file; folders, other files and links to elsewhere are passed over.
    QByteArray chosen;
    for (const QUrl& item : items) {
        const QByteArray path = LocalFilePath(item);
        if (IsPdfFile(path) && IsRegularFile(path)) {
            chosen = path;
            break;
        }
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!chosen.isEmpty())
        OpenFileAsync(chosen);
}

void MainWindow::OpenPathAsync(QByteArray path)
{
    // The path must name an existing file; a missing one or a folder opens nothing.
    if (IsPdfFile(path) && IsRegularFile(path))
        OpenFileAsync(std::move(path));
}

} // namespace Lirvo
