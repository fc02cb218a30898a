#pragma once

#include <QWidget>

class QAbstractButton;
class QScrollArea;

namespace Lirvo {

// What the program is, its version and the libraries it is built on, with their licences. It is shown
// in the window's About frame in place of the main view and knows nothing of the window: its back
// button empties and hides its own frame and shows the main view, found by name beside the frame.
// It carries its own title area, so the frameless window can be moved and closed while it is shown.
class AboutPage : public QWidget {
    Q_OBJECT

public:
    explicit AboutPage(QWidget* parent = nullptr);

    // Loads the page's markup once; later calls do nothing.
    void InitializeComponent();

    QAbstractButton* backButton() const { return AboutBackButton; }

private:
    void AboutBackButton_Click();

    bool isComponentLoaded = false;
    QScrollArea* AboutScroller = nullptr;
    QAbstractButton* AboutBackButton = nullptr;
};

} // namespace Lirvo
