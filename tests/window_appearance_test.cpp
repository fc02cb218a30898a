// The saved theme and backdrop on the real window: a start with Dark and MicaAlt stored shows the dark
// theme and the strong tint behind the content, and choices on the Settings page apply at once and
// are stored.
#include "platform/FrameContent.h"
#include "viewer/SettingsPage.h"

#include "support/TestFiles.h"
#include "support/WindowProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

std::filesystem::path SettingsFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return std::filesystem::path(config ? config : "") / "Lirvo" / "settings.json";
}

// Stored before the process reads its settings, which the first window does.
class StoredDarkMicaAlt : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("XDG_CONFIG_HOME"), nullptr) << "the tests run with a configuration folder of their own";
        WriteFile(SettingsFile(), R"({"schemaVersion":1,"AppTheme":"Dark","Transparency":"MicaAlt"})");
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new StoredDarkMicaAlt);

bool IsDark(const QColor& colour)
{
    return colour.lightness() < 96;
}

// The colour the window shows at a point of the title area where no control paints.
QColor TitleAreaBackground(MainWindow& window)
{
    QWidget* title = window.findChild<QWidget*>(QStringLiteral("TitleBarArea"));
    const QImage image = window.grab().toImage();
    const QPoint spot = title->mapTo(&window, QPoint(title->width() / 2, 2));
    return image.pixelColor(spot);
}

TEST(WindowAppearanceTest, StartsWithTheSavedDarkThemeAndTheStrongTint)
{
    const auto window = StartWindow();
    EXPECT_TRUE(IsDark(QApplication::palette().color(QPalette::Window)));
    EXPECT_FALSE(IsDark(QApplication::palette().color(QPalette::WindowText)));
    EXPECT_TRUE(window->elements().BackgroundLayer->isHidden()) << "a backdrop replaces the opaque layer";
    const QColor shown = TitleAreaBackground(*window);
    EXPECT_EQ(shown.alpha(), 255) << "no compositor here: the fill is opaque";
    EXPECT_TRUE(IsDark(shown));
    EXPECT_NE(shown, QApplication::palette().color(QPalette::Window)) << "the tint shows";
}

TEST(WindowAppearanceTest, ChoicesOnTheSettingsPageApplyAtOnceAndAreStored)
{
    const auto window = StartWindow();
    window->findChild<QAbstractButton*>(QStringLiteral("SettingsButton"))->click();
    auto* page = qobject_cast<SettingsPage*>(FrameContent(*window->elements().SettingsFrame));
    ASSERT_NE(page, nullptr);
    auto* theme = page->findChild<QComboBox*>(QStringLiteral("ThemeComboBox"));
    auto* backdrop = page->findChild<QComboBox*>(QStringLiteral("TransparencyComboBox"));
    EXPECT_EQ(theme->currentIndex(), 2);
    EXPECT_EQ(backdrop->currentIndex(), 2);

    theme->setCurrentIndex(1); // Light
    EXPECT_FALSE(IsDark(QApplication::palette().color(QPalette::Window)));
    backdrop->setCurrentIndex(0); // None
    EXPECT_TRUE(window->elements().BackgroundLayer->isVisible());
    const QJsonObject stored = ReadJsonObject(SettingsFile());
    EXPECT_EQ(stored.value(QStringLiteral("AppTheme")).toString(), "Light");
    EXPECT_EQ(stored.value(QStringLiteral("Transparency")).toString(), "None");
}

} // namespace
