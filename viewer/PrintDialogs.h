#pragma once

#include <QPointer>

#include <functional>

class QWidget;

namespace Lirvo {

class PrintPreviewDialog;
class PrintRequest;

// How the user confirms a print request: the preview, then the system's print dialog, both owned by
// the window and not blocking it. Tests replace them with a chooser that sets the printer up (a PDF
// file, a page range) and answers, at once or later. UI thread.
class PrintDialogs {
public:
    using Answer = std::function<void(bool accepted)>;
    using Chooser = std::function<void(PrintRequest& request, Answer answer)>;

    explicit PrintDialogs(QWidget* owner) : owner(owner) {}

    void setChooser(Chooser chooser) { replacement = std::move(chooser); } // empty: the real dialogs
    // `pagesToCome`: the request's document is still loading its pages, which the preview waits for.
    void Choose(PrintRequest& request, bool pagesToCome, Answer answer);
    // The window's document load has ended: a preview waiting for its pages shows them.
    void PagesKnown();
    // Closes a preview still open, before its request goes.
    void CloseAll();

private:
    QWidget* owner;
    Chooser replacement;
    QPointer<PrintPreviewDialog> preview;
};

} // namespace Lirvo
