#include "viewer/PrintDialogs.h"

#include "viewer/PrintPreviewDialog.h"

namespace Lirvo {

void PrintDialogs::Choose(PrintRequest& request, Answer answer)
{
    if (replacement) {
        replacement(request, std::move(answer));
        return;
    }
    CloseAll();
    preview = new PrintPreviewDialog(request, owner);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(preview, &QDialog::finished, preview,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    preview->open();
}

void PrintDialogs::CloseAll()
{
    delete preview.data();
}

} // namespace Lirvo
