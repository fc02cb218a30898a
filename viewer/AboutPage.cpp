/*
 * Builds the about screen from a markup resource and fills its text label with the viewer's, Qt's
 * and MuPDF's versions and their licence notes. The constructor loads the component once. The
 * page's own minimize, maximize and close buttons are handed to ConnectWindowButtons. Its back
 * button clears this page out of its frame, hides the frame, and shows the main view found under
 * the frame's grid parent.
 */
#include "viewer/AboutPage.h"

#include "platform/FrameContent.h"
#include "platform/TitleBarArea.h"
#include "viewer/MarkupLoader.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

#include <mupdf/fitz/version.h>

namespace Lirvo {

namespace {

QString AboutText()
{
    // `%1`, `%2` and `%3` are filled in order by a single `arg` call: the viewer's version macro,
    // Qt's runtime version and MuPDF's `FZ_VERSION`.
    return QStringLiteral(
               "<h2>Lirvo</h2>"
               "<p>A fast, tabbed PDF viewer for the Linux desktop.</p>"
               "<p>Version %1</p>"
               "<p>Lirvo is free software: you may pass it on and change it under the GNU Affero General "
               "Public License, version 3 or (at your option) any later version. It comes with no warranty.</p>"
               "<h3>Built with</h3>"
               "<p><b>Qt</b> %2, the user interface, under the GNU Lesser General Public License, version 3.</p>"
               "<p><b>MuPDF</b> %3, which opens and renders the documents, under the GNU Affero General Public "
               "License, version 3. MuPDF in turn uses FreeType, HarfBuzz, OpenJPEG, libjpeg, zlib, jbig2dec "
               "and gumbo, each under its own licence.</p>")
        .arg(QStringLiteral(LIRVO_VERSION), QString::fromLatin1(qVersion()), QStringLiteral(FZ_VERSION));
}

} // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    InitializeComponent();
}

void AboutPage::InitializeComponent()
{
    // The flag makes any later call a no-op, so the markup is never loaded twice into the same
    // page.
    if (isComponentLoaded)
        return;
    isComponentLoaded = true;
    QWidget* content = LoadMarkupInto(*this, QStringLiteral(":/markup/AboutPage.ui"));

    // The scroller and back button are kept as members. The text label is used once, just below.
    AboutScroller = RequireElement<QScrollArea>(content, "AboutScroller");
    AboutBackButton = RequireElement<QAbstractButton>(content, "AboutBackButton");
    connect(AboutBackButton, &QAbstractButton::clicked, this, [this] { AboutBackButton_Click(); });
    RequireElement<QLabel>(content, "AboutText")->setText(AboutText());

    // The window's own buttons are hidden with the main view; these stand in for them.
    ConnectWindowButtons(RequireElement<QAbstractButton>(content, "MinimizeButton"),
                         RequireElement<QAbstractButton>(content, "MaximizeButton"),
                         RequireElement<QAbstractButton>(content, "CloseButton"));
}

void AboutPage::AboutBackButton_Click()
{
    QWidget* frame = parentWidget();
    if (!frame)
        return;
    SetFrameContent(*frame, nullptr); // this page goes once its click is over
    frame->setVisible(false);
    QWidget* grid = frame->parentWidget();
    // The main view is shown again only when the frame sits in a parent laid out by a grid. With
    // no parent or another layout, the page is removed and the frame hidden, but nothing else is
    // shown.
    if (!grid || !qobject_cast<QGridLayout*>(grid->layout()))
        return;
    if (QWidget* mainView = grid->findChild<QWidget*>(QStringLiteral("MainWindowUI")))
        mainView->setVisible(true);
}

} // namespace Lirvo
