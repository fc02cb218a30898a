#include "platform/FileOpenDialog.h"

#include "platform/DecodedPathLookup.h"
#include "platform/FilePaths.h"

#include <QFileDialog>
#include <QFileInfo>

namespace Lirvo {

namespace {

// Qt's own dialog lists names decoded, and on Open it refuses a pick whose text names no file: every
// name that is not UTF-8. Such a pick is let through when the bytes behind it name a regular file.
class PdfFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && !QFileInfo::exists(files.first()) && IsRegularFile(FindPathBytes(files.first())))
            QDialog::accept();
        else
            QFileDialog::accept();
    }
};

} // namespace

QString FileOpenDialog::nameFilter()
{
    return QStringLiteral("PDF documents (*.pdf)");
}

void FileOpenDialog::pickPdfFile(Done done)
{
    if (picker_)
        picker_(parent_.data(), std::move(done));
    else
        showDialog(parent_.data(), std::move(done));
}

void FileOpenDialog::showDialog(QWidget* parent, Done done)
{
    auto* dialog = new PdfFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter());
    dialog->setWindowModality(Qt::WindowModal);
    // One answer: the dialog emits `finished` once for accept and cancel alike.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (done)
            done(result == QDialog::Accepted && !files.isEmpty() ? FindPathBytes(files.first()) : QByteArray());
    });
    dialog->open();
}

} // namespace Lirvo
