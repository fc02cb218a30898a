/*
 * Opens the print preview for a request, or hands the request to a replacement chooser when one is
 * set, and reports whether the user accepted.
 */
#include "viewer/PrintDialogs.h"

#include "viewer/PrintPreviewDialog.h"

namespace Lirvo {

void PrintDialogs::Choose(PrintRequest& request, bool pagesToCome, Answer answer)
{
    if (replacement) {
        replacement(request, std::move(answer));
        return;
    }
    // Any earlier preview is deleted first, so `preview` tracks only the new one.
    CloseAll();
    preview = new PrintPreviewDialog(request, pagesToCome, owner);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(preview, &QDialog::finished, preview,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    preview->open();
}

void PrintDialogs::PagesKnown()
{
    if (preview)
        preview->PagesKnown();
}

void PrintDialogs::CloseAll()
{
    delete preview.data();
}

} // namespace Lirvo
