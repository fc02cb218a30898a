/*
 * Shows a print request one sheet at a time and leads on to the system print dialog. SheetView
 * paints the printer's paper scaled into the widget, marks its printable area and fits the page
 * image into that area. showPage clamps the wanted page and clears the sheet; unless a render is
 * already running, it starts the request's preview render loop. That loop asks NextPageToRender
 * for each page and stops once the shown page has its image. The callbacks reach the dialog
 * through a QPointer, so a dialog deleted while a render runs gets no call.
 */
#include "viewer/PrintPreviewDialog.h"

#include "viewer/PrintLayout.h"
#include "viewer/PrintRequest.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Lirvo {

namespace {

// The preview renders at screen-like density: enough to judge the sheet, cheap for any page.
constexpr double PreviewScale = 1.5;

} // namespace

// Paints one sheet of the printer's paper with its printable area and the page image fitted into it.
class SheetView : public QWidget {
public:
    SheetView(QPrinter& printer, QWidget* parent) : QWidget(parent), printer(printer)
    {
        setMinimumSize(360, 460);
    }
    void setImage(QImage value)
    {
        image = std::move(value);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const QPageLayout layout = printer.pageLayout();
        const QRectF paper = layout.fullRectPoints();
        // A 12 pixel margin keeps the sheet clear of the widget's edges on the dark background.
        const QRectF sheet = FitCentered(paper.size(), QRectF(rect()).adjusted(12, 12, -12, -12));
        if (sheet.isEmpty())
            return;
        painter.fillRect(sheet, Qt::white);
        // This is widget pixels per point, so the printable area, given in points, maps onto the
        // drawn sheet.
        const double unit = sheet.width() / paper.width();
        const QRectF printable = layout.paintRectPoints();
        const QRectF area(sheet.x() + printable.x() * unit, sheet.y() + printable.y() * unit,
                          printable.width() * unit, printable.height() * unit);
        if (!image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(FitCentered(image.size(), area), image);
        }
    }

private:
    QPrinter& printer;
    QImage image;
};

PrintPreviewDialog::PrintPreviewDialog(PrintRequest& request, bool pagesToCome, QWidget* parent)
    : QDialog(parent), request(request), pagesToCome(pagesToCome)
{
    setWindowTitle(tr("Print preview: %1").arg(request.title()));
    auto* column = new QVBoxLayout(this);
    sheet = new SheetView(request.printer(), this);
    column->addWidget(sheet, 1);

    auto* navigation = new QHBoxLayout();
    previous = new QToolButton(this);
    previous->setText(QStringLiteral("◀"));
    previous->setToolTip(tr("Previous page"));
    next = new QToolButton(this);
    next->setText(QStringLiteral("▶"));
    next->setToolTip(tr("Next page"));
    pageLabel = new QLabel(this);
    navigation->addStretch();
    navigation->addWidget(previous);
    navigation->addWidget(pageLabel);
    navigation->addWidget(next);
    navigation->addStretch();
    column->addLayout(navigation);

    auto* buttons = new QDialogButtonBox(this);
    print = buttons->addButton(tr("Print…"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    column->addWidget(buttons);
    connect(print, &QPushButton::clicked, this, [this] { ChoosePrinterAndPrint(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(previous, &QToolButton::clicked, this, [this] { showPage(page - 1); });
    connect(next, &QToolButton::clicked, this, [this] { showPage(page + 1); });
    print->setDefault(true);
    showPage(0);
}

void PrintPreviewDialog::PagesKnown()
{
    pagesToCome = false;
    showPage(page);
}

void PrintPreviewDialog::showPage(int32_t index)
{
    const int32_t count = request.pageCount();
    // With five pages, index 7 gives page 4; with no pages, any index gives page 0.
    page = std::clamp(index, 0, std::max(count - 1, 0));
    // Marks the page as not yet rendered, so NextPageToRender asks for it.
    renderedPage = -1;
    UpdateNavigation();
    sheet->setImage({});
    // A running render asks NextPageToRender when it ends and so picks up this page; starting a
    // second loop would run two renders at once.
    if (count == 0 || pagesToCome || rendering)
        return;
    rendering = true;
    const QPointer<PrintPreviewDialog> dialog(this);
    request.RenderPreviewPages(
        PreviewScale, [dialog] { return dialog ? dialog->NextPageToRender() : -1; },
        [dialog](int32_t rendered, QImage image) {
            if (!dialog)
                return;
            dialog->renderedPage = rendered;
            // The image of a page the user has already left is dropped, and the loop then renders
            // the page now shown.
            if (rendered == dialog->page)
                dialog->sheet->setImage(std::move(image));
        });
}

int32_t PrintPreviewDialog::NextPageToRender()
{
    if (renderedPage == page) {
        // Cleared so that the next showPage starts a new loop.
        rendering = false;
        return -1;
    }
    return page;
}

void PrintPreviewDialog::UpdateNavigation()
{
    const int32_t count = request.pageCount();
    pageLabel->setText(pagesToCome ? tr("Loading pages…")
                       : count == 0 ? tr("No pages")
                                    : tr("Page %1 of %2").arg(page + 1).arg(count));
    previous->setEnabled(!pagesToCome && page > 0);
    next->setEnabled(!pagesToCome && page + 1 < count);
    print->setEnabled(!pagesToCome && count > 0); // nothing to press that prints nothing
}

void PrintPreviewDialog::ChoosePrinterAndPrint()
{
    QPrintDialog dialog(&request.printer(), this);
    dialog.setWindowTitle(tr("Print %1").arg(request.title()));
    // Even with no pages, the dialog's page range starts at 1.
    dialog.setMinMax(1, std::max(request.pageCount(), 1));
    // Accepting the preview finishes it as accepted, which is the result PrintDialogs passes to
    // its answer.
    if (dialog.exec() == QDialog::Accepted)
        accept();
}

} // namespace Lirvo
