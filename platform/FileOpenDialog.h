#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace Lirvo {

// The file picker for documents: a QFileDialog limited to "*.pdf", window-modal on its parent,
// shown without blocking. The answer arrives later, on the UI thread: the chosen path as the file
// system's bytes (see FilePaths.h; a name Qt could show only decoded is found back by its folder's
// entries), or an empty path when the user cancels. When the parent goes away first, no answer
// arrives.
//
// Tests replace the picker with setPicker (any function object; it may answer at once or later).
class FileOpenDialog {
public:
    using Done = std::function<void(const QByteArray& path)>;
    using Picker = std::function<void(QWidget* parent, Done done)>;

    explicit FileOpenDialog(QWidget* parent) : parent_(parent) {}

    void setPicker(Picker picker) { picker_ = std::move(picker); } // empty: the real dialog
    void pickPdfFile(Done done);

    static void showDialog(QWidget* parent, Done done); // the real dialog
    static QString nameFilter();

private:
    QPointer<QWidget> parent_;
    Picker picker_;
};

} // namespace Lirvo
