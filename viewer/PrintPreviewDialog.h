#pragma once

#include <QDialog>
#include <QImage>

#include <functional>

class QLabel;
class QPushButton;
class QPrinter;
class QToolButton;

namespace Lirvo {

class PrintRequest;
class SheetView;

// The preview before printing: one sheet at a time, as the printer's paper will carry it, with the
// page rendered for the preview only when it is shown (a long document costs nothing until its pages
// are looked at). One render at a time: a sheet passed while another renders is never rendered.
// "Print…" opens the system's print dialog (printer, pages, copies) on the request's printer and
// accepts the preview when that dialog is accepted. A preview of a document still loading says so and
// offers nothing to print until its pages are known.
class PrintPreviewDialog : public QDialog {
    Q_OBJECT

public:
    PrintPreviewDialog(PrintRequest& request, bool pagesToCome, QWidget* parent);

    int32_t shownPage() const { return page; }
    void showPage(int32_t index);
    // The document's pages are known now (or known to be none): shows them.
    void PagesKnown();

private:
    void ChoosePrinterAndPrint();
    void UpdateNavigation();
    // The page to render next, or -1 when the shown page has its image (the renders then stop).
    int32_t NextPageToRender();

    PrintRequest& request;
    SheetView* sheet = nullptr;
    QLabel* pageLabel = nullptr;
    QToolButton* previous = nullptr;
    QToolButton* next = nullptr;
    QPushButton* print = nullptr;
    bool pagesToCome;
    int32_t page = 0;
    int32_t renderedPage = -1; // the page whose render ended last
    bool rendering = false;
};

} // namespace Lirvo
