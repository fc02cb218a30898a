#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace Lirvo {

// The page where the user chooses the theme and the window backdrop. Its selectors open on the
// stored values; a choice is stored at once through SettingsManager and then announced, for the
// owner to apply. The page never closes itself: the back button only asks its owner to.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    // Throws SystemError when the markup cannot be loaded or lacks one of its elements, or when the
    // settings cannot be reached.
    explicit SettingsPage(QWidget* parent = nullptr);

    // Loads the markup and connects its elements; a page does that once, and later calls do nothing.
    void InitializeComponent();

    // Element handlers, run by the element connections, which stop every exception they raise.
    void SampleButton_Click();
    void SampleToggle_Toggled();
    // Stores and announces the selected item's tag when it is one of the exact names; an item
    // without a text tag throws SystemError.
    void TransparencyComboBox_SelectionChanged();
    void ThemeComboBox_SelectionChanged();
    void SettingsBackButton_Click();

    // Set while the selectors are moved to the stored values, which must store and announce nothing.
    bool initializing = true;

signals:
    void ThemeChanged(QObject* sender, const QString& name);
    void TransparencyChanged(QObject* sender, const QString& name);
    void BackRequested(QObject* sender);

private:
    bool isComponentLoaded = false;
    QPushButton* sampleButton = nullptr;
    QCheckBox* sampleToggle = nullptr;
    QComboBox* transparencyComboBox = nullptr;
    QComboBox* themeComboBox = nullptr;
};

} // namespace Lirvo
