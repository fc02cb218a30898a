#pragma once

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPrinter;
class QToolButton;

namespace Lirvo {

class PrintRequest;
class SheetView;

// The preview before printing: one sheet at a time, as the printer's paper will carry it, with the
// page rendered for the preview only when it is shown (a long document costs nothing until its pages
// are looked at). "Print…" opens the system's print dialog (printer, pages, copies) on the request's
// printer and accepts the preview when that dialog is accepted.
class PrintPreviewDialog : public QDialog {
    Q_OBJECT

public:
    PrintPreviewDialog(PrintRequest& request, QWidget* parent);

    int32_t shownPage() const { return page; }
    void showPage(int32_t index);

private:
    void ChoosePrinterAndPrint();
    void UpdateNavigation();

    PrintRequest& request;
    SheetView* sheet = nullptr;
    QLabel* pageLabel = nullptr;
    QToolButton* previous = nullptr;
    QToolButton* next = nullptr;
    int32_t page = 0;
    int requestSerial = 0;
};

} // namespace Lirvo
