#include "viewer/SettingsPage.h"

#include "platform/SystemError.h"
#include "settings/SettingsManager.h"
#include "viewer/MarkupLoader.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Lirvo {

namespace {

// A form cannot give combo box items their data, so the items are made here, each text next to its
// tag, the stored name. They are listed in enum order, which makes an item's index its enum value.
void AddTaggedItems(QComboBox& box, const std::vector<std::pair<QString, QString>>& textsAndTags)
{
    for (const auto& [text, tag] : textsAndTags)
        box.addItem(text, tag);
}

// The tag of the selected item, or none when no item is selected. An item whose tag is missing or
// is not text was not made by this page, so that throws SystemError.
std::optional<QString> SelectedTag(const QComboBox& box)
{
    if (box.currentIndex() < 0)
        return std::nullopt;
    const QVariant tag = box.currentData();
    if (tag.typeId() != QMetaType::QString) {
        throw SystemError(SystemError::InvalidData, "settings page: item " + std::to_string(box.currentIndex())
                                                        + " of " + box.objectName().toStdString()
                                                        + " has no text tag");
    }
    return tag.toString();
}

// Runs an element handler for a connection. No exception may cross Qt's event loop, so whatever the
// handler raises ends here.
auto Guarded(SettingsPage* page, void (SettingsPage::*handler)())
{
    return [page, handler] {
        try {
            (page->*handler)();
        } catch (...) {
        }
    };
}

} // namespace

SettingsPage::SettingsPage(QWidget* parent)
    : QWidget(parent)
{
    InitializeComponent();
    const SettingsManager& settings = SettingsManager::Instance();
    themeComboBox->setCurrentIndex(static_cast<int>(settings.appTheme));
    transparencyComboBox->setCurrentIndex(static_cast<int>(settings.transparency));
    initializing = false;
}

void SettingsPage::InitializeComponent()
{
    if (isComponentLoaded)
        return;
    isComponentLoaded = true;

    QWidget* content = LoadMarkupInto(*this, QStringLiteral(":/markup/SettingsPage.ui"));

    sampleButton = RequireElement<QPushButton>(content, "SampleButton");
    sampleToggle = RequireElement<QCheckBox>(content, "SampleToggle");
    transparencyComboBox = RequireElement<QComboBox>(content, "TransparencyComboBox");
    themeComboBox = RequireElement<QComboBox>(content, "ThemeComboBox");
    auto* backButton = RequireElement<QAbstractButton>(content, "SettingsBackButton");

    AddTaggedItems(*themeComboBox, {{QStringLiteral("Use system setting"), AppThemeName(AppTheme::Default)},
                                    {QStringLiteral("Light"), AppThemeName(AppTheme::Light)},
                                    {QStringLiteral("Dark"), AppThemeName(AppTheme::Dark)}});
    AddTaggedItems(*transparencyComboBox, {{QStringLiteral("None"), TransparencyName(Transparency::None)},
                                           {QStringLiteral("Mica"), TransparencyName(Transparency::Mica)},
                                           {QStringLiteral("Mica Alt"), TransparencyName(Transparency::MicaAlt)}});

    connect(sampleButton, &QAbstractButton::clicked, this, Guarded(this, &SettingsPage::SampleButton_Click));
    connect(sampleToggle, &QAbstractButton::toggled, this, Guarded(this, &SettingsPage::SampleToggle_Toggled));
    connect(transparencyComboBox, &QComboBox::currentIndexChanged, this,
            Guarded(this, &SettingsPage::TransparencyComboBox_SelectionChanged));
    connect(themeComboBox, &QComboBox::currentIndexChanged, this,
            Guarded(this, &SettingsPage::ThemeComboBox_SelectionChanged));
    connect(backButton, &QAbstractButton::clicked, this, Guarded(this, &SettingsPage::SettingsBackButton_Click));
}

void SettingsPage::SampleButton_Click()
{
    sampleButton->setText(QStringLiteral("Clicked"));
}

void SettingsPage::SampleToggle_Toggled()
{
    // The toggle only shows how a switch looks in the chosen theme; its state drives nothing.
    [[maybe_unused]] const bool isOn = sampleToggle->isChecked();
}

void SettingsPage::TransparencyComboBox_SelectionChanged()
{
    if (initializing)
        return;
    const std::optional<QString> tag = SelectedTag(*transparencyComboBox);
    if (!tag)
        return;
    const std::optional<Transparency> transparency = ParseTransparency(*tag);
    if (!transparency)
        return;
    SettingsManager::Instance().SetTransparency(*transparency);
    emit TransparencyChanged(this, *tag);
}

void SettingsPage::ThemeComboBox_SelectionChanged()
{
    if (initializing)
        return;
    const std::optional<QString> tag = SelectedTag(*themeComboBox);
    if (!tag)
        return;
    const std::optional<AppTheme> theme = ParseAppTheme(*tag);
    if (!theme)
        return;
    SettingsManager::Instance().SetAppTheme(*theme);
    emit ThemeChanged(this, *tag);
}

void SettingsPage::SettingsBackButton_Click()
{
    emit BackRequested(this);
}

} // namespace Lirvo
