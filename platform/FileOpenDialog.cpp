#include "platform/FileOpenDialog.h"

#include <QFile>
#include <QFileDialog>

namespace Lirvo {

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
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter());
    dialog->setWindowModality(Qt::WindowModal);
    // One answer: the dialog emits `finished` once for accept and cancel alike.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (done)
            done(result == QDialog::Accepted && !files.isEmpty() ? QFile::encodeName(files.first()) : QByteArray());
    });
    dialog->open();
}

} // namespace Lirvo
