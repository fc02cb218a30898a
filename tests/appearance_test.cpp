// The window's theme and backdrop on the real window markup under the application style sheet:
// theme names pick the light or dark Fusion look or bring back the desktop's exactly; the palettes
// keep text readable in every colour group; backdrop names hide the opaque background layer behind a
// tinted fill that is painted opaque where the window cannot be translucent, and partly transparent
// where it can, switching at run time without a new native window.
#include "viewer/ApplicationStyle.h"
#include "viewer/MarkupLoader.h"
#include "viewer/ThemePalettes.h"
#include "viewer/WindowAppearance.h"

#include "support/QtTestApplication.h"

#include <QFrame>
#include <QImage>
#include <QLayout>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace Lirvo;
using namespace LirvoTest;

namespace {

// The look the program finds at its start: a desktop style other than the themes' Fusion, and the
// application style sheet set as the application object sets it, before any window exists.
struct Desktop {
    // Qt class name of the desktop style. The Desktop look is checked against it through
    // DrawingStyleClass, so it has to match the style created in StartDesktop.
    const char* styleClass;
    // The application palette as it stands once the desktop style and the style sheet are both in
    // place. Tests later compare QApplication::palette() against it exactly.
    QPalette palette;
};

// The look is recorded once, by whichever test first reaches SetUp, and every later test compares
// against that same record. The global style it sets is left in place for the rest of the run.
const Desktop& StartDesktop()
{
    // A function-local static runs this lambda only on the first call, before that test makes any
    // window.
    static const Desktop desktop = [] {
        QApplication& application = *EnsureApplication();
        // The class created here must agree with the "QWindowsStyle" literal returned below, or
        // every Desktop comparison fails.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        ApplyApplicationStyleSheet(application);
        // An expectation inside the lambda is reported against the first test that calls
        // StartDesktop.
        EXPECT_FALSE(application.styleSheet().isEmpty());
        // The palette is read after the style sheet is applied, so the Desktop look includes
        // whatever that step changes.
        return Desktop{"QWindowsStyle", QApplication::palette()};
    }();
    return desktop;
}

// The class of the style that draws: under a style sheet, the child of the style-sheet style.
QString DrawingStyleClass()
{
    // With no style sheet, or no direct child style, the application style itself is the one that
    // draws.
    const QStyle* style = QApplication::style();
    // FindDirectChildrenOnly takes the immediate base style, not a deeper nested one.
    if (const QStyle* base = style->findChild<QStyle*>(QString(), Qt::FindDirectChildrenOnly))
        style = base;
    return QString::fromLatin1(style->metaObject()->className());
}

// WCAG contrast ratio: 1 for equal colours, 21 for black on white.
double Contrast(const QColor& a, const QColor& b)
{
    // Relative luminance from the linearised sRGB channels, weighted towards green.
    const auto luminance = [](const QColor& c) {
        // Channels at or below 0.04045 are scaled linearly; brighter ones follow the power curve.
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // Taking max and min makes the argument order irrelevant. Black on white gives (1 + 0.05) / (0
    // + 0.05) = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Sum of the absolute RGB differences, ignoring alpha, from 0 to 765; black against white gives
// 765.
int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Every channel, alpha included, may differ by at most the tolerance. With 2, a seen alpha of 0x7e
// matches an expected 0x80, but 0x7d does not.
bool SameArgb(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Desktop stands for the style and palette recorded by StartDesktop, not for a named theme.
enum class Look { Light, Dark, Desktop };

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called before MakeWindow, so on the first test the desktop is recorded while no window
        // exists yet.
        desktop = &StartDesktop();
        window = MakeWindow();
        // The layer is found by object name in the loaded markup. If it is missing, the ASSERT
        // ends SetUp and the test body does not run.
        layer = window->findChild<QFrame*>(QStringLiteral("BackgroundLayer"));
        ASSERT_NE(layer, nullptr);
    }

    // The appearance was built from references to window and layer, so it is destroyed first, and
    // the window only after it.
    void TearDown() override
    {
        // The next test starts from the desktop's look.
        if (appearance)
            appearance->ApplyTheme(QStringLiteral("Default"));
        appearance.reset();
        window.reset();
    }

    // A frameless top-level window holding the real window markup, as the main window builds it.
    static std::unique_ptr<QWidget> MakeWindow()
    {
        // The unique_ptr owns the top-level widget, and the layout and loaded markup are parented
        // to it.
        auto made = std::make_unique<QWidget>();
        made->setWindowFlag(Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(made.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(LoadMarkup(QStringLiteral(":/markup/MainWindow.ui"), made.get()));
        // A fixed size keeps the spacer geometry and the grabs the same from one test to the next.
        made->resize(900, 600);
        return made;
    }

    // Replaces any earlier appearance and keeps it in the fixture so that TearDown can restore
    // Default. Whether the window receives WA_TranslucentBackground depends on the translucency
    // passed and on whether a native window already exists.
    WindowAppearance& MakeAppearance(WindowAppearance::Translucency translucency)
    {
        appearance = std::make_unique<WindowAppearance>(*window, *layer, translucency);
        return *appearance;
    }

    void Show()
    {
        // A fatal failure here returns only from Show. The calling test carries on and fails later
        // on the grab.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Converted to non-premultiplied ARGB32 so that pixelColor reports alpha directly, ready to
    // compare with a partly transparent backdrop fill.
    QImage Grab() const { return window->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    // Where nothing but the backdrop shows: the spacers of the title row and of the command row.
    std::vector<QRect> BackdropAreas() const
    {
        // Collects every spacer of both rows. ExpectBackdropAreas then requires exactly two in
        // total, which means one spacer per row in the markup.
        std::vector<QRect> areas;
        for (const char* name : {"TitleRow", "CommandRow"}) {
            const QLayout* row = window->findChild<QLayout*>(QLatin1String(name));
            EXPECT_NE(row, nullptr) << name;
            // The `row &&` guard skips a missing row once the EXPECT has logged it, instead of
            // dereferencing null.
            for (int i = 0; row && i < row->count(); ++i) {
                if (const QSpacerItem* spacer = row->itemAt(i)->spacerItem()) {
                    // Spacer geometry is relative to the row's parent widget, so it is mapped into
                    // window coordinates to index the grab.
                    const QRect r = spacer->geometry();
                    areas.emplace_back(row->parentWidget()->mapTo(window.get(), r.topLeft()), r.size());
                }
            }
        }
        return areas;
    }

    // Every pixel of every backdrop area is `expected` (alpha included).
    void ExpectBackdropAreas(const QImage& shot, const QColor& expected)
    {
        const std::vector<QRect> areas = BackdropAreas();
        ASSERT_EQ(areas.size(), 2u);
        for (const QRect& area : areas) {
            ASSERT_FALSE(area.isEmpty());
            // QRect's bottom() and right() are inclusive, hence the `<=` bounds.
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor seen = shot.pixelColor(x, y);
                    // An ASSERT stops at the first wrong pixel, so a bad area produces one
                    // message, not thousands.
                    ASSERT_TRUE(SameArgb(seen, expected))
                        << "at " << x << "," << y << " seen " << seen.name(QColor::HexArgb).toStdString()
                        << " expected " << expected.name(QColor::HexArgb).toStdString();
                }
            }
        }
    }

    const Desktop* desktop = nullptr;
    std::unique_ptr<QWidget> window;
    // Not owned: the layer belongs to window and dangles once window is reset.
    QFrame* layer = nullptr;
    std::unique_ptr<WindowAppearance> appearance;
};

// Only the exact names "Light" and "Dark" choose a theme. Lowercase, empty and unknown names all
// fall back to the desktop look.
TEST_F(AppearanceTest, ThemeNamesPickTheLookExactly)
{
    WindowAppearance& look = MakeAppearance(WindowAppearance::Translucency::Unsupported);
    const std::vector<std::pair<QString, Look>> cases = {
        {QStringLiteral("Light"), Look::Light}, {QStringLiteral("Dark"), Look::Dark},
        {QStringLiteral("Default"), Look::Desktop}, {QStringLiteral("dark"), Look::Desktop},
        {QString(), Look::Desktop}, {QStringLiteral("Other"), Look::Desktop},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        // From a look other than the expected one, so that staying put cannot pass.
        look.ApplyTheme(expected == Look::Light ? QStringLiteral("Dark") : QStringLiteral("Light"));
        look.ApplyTheme(name);

        const QPalette palette = QApplication::palette();
        // QColor lightness runs from 0 to 255. The thresholds require a clearly light or dark
        // ground with text at the other end.
        const int window = palette.color(QPalette::Window).lightness();
        const int windowText = palette.color(QPalette::WindowText).lightness();
        const int base = palette.color(QPalette::Base).lightness();
        const int text = palette.color(QPalette::Text).lightness();
        switch (expected) {
        case Look::Light:
            EXPECT_EQ(DrawingStyleClass(), "QFusionStyle");
            // Exact equality ties the applied palette to LightPalette, beyond the lightness bounds
            // checked below.
            EXPECT_EQ(palette, LightPalette());
            EXPECT_GT(window, 200);
            EXPECT_GT(base, 200);
            EXPECT_LT(windowText, 60);
            EXPECT_LT(text, 60);
            break;
        case Look::Dark:
            EXPECT_EQ(DrawingStyleClass(), "QFusionStyle");
            EXPECT_EQ(palette, DarkPalette());
            EXPECT_LT(window, 60);
            EXPECT_LT(base, 60);
            EXPECT_GT(windowText, 200);
            EXPECT_GT(text, 200);
            break;
        case Look::Desktop:
            // The Desktop look must be the recorded one exactly, even after a theme switched the
            // style to Fusion.
            EXPECT_EQ(DrawingStyleClass(), desktop->styleClass);
            EXPECT_EQ(palette, desktop->palette);
            break;
        }
        // Widgets of the window take the application palette.
        EXPECT_EQ(layer->palette().color(QPalette::Window), palette.color(QPalette::Window));
    }
}

TEST_F(AppearanceTest, DefaultAfterDarkRestoresTheDesktopEvenFromALaterWindow)
{
    WindowAppearance& first = MakeAppearance(WindowAppearance::Translucency::Unsupported);
    first.ApplyTheme(QStringLiteral("Dark"));
    ASSERT_EQ(DrawingStyleClass(), "QFusionStyle");

    // A window made while the dark look is on must not take it for the desktop's.
    const std::unique_ptr<QWidget> laterWindow = MakeWindow();
    auto* laterLayer = laterWindow->findChild<QFrame*>(QStringLiteral("BackgroundLayer"));
    ASSERT_NE(laterLayer, nullptr);
    // Declared after laterWindow, so it is destroyed before the window it refers to.
    WindowAppearance later(*laterWindow, *laterLayer, WindowAppearance::Translucency::Unsupported);
    later.ApplyTheme(QStringLiteral("Default"));

    EXPECT_EQ(DrawingStyleClass(), desktop->styleClass);
    EXPECT_EQ(QApplication::palette(), desktop->palette);
    // The resolve mask must match as well, so restoring the desktop does not leave its roles
    // marked as explicitly set.
    EXPECT_EQ(QApplication::palette().resolveMask(), desktop->palette.resolveMask());

    // The first appearance can still toggle Dark and back after the later one has restored the
    // desktop.
    first.ApplyTheme(QStringLiteral("Dark"));
    first.ApplyTheme(QStringLiteral("Default"));
    EXPECT_EQ(DrawingStyleClass(), desktop->styleClass);
    EXPECT_EQ(QApplication::palette(), desktop->palette);
}

TEST_F(AppearanceTest, ThemePalettesAreCompleteAndReadableInEveryGroup)
{
    WindowAppearance& look = MakeAppearance(WindowAppearance::Translucency::Unsupported);
    using R = QPalette::ColorRole;
    // Text roles and what they are drawn on.
    const std::vector<std::pair<R, R>> textOnGround = {
        {R::WindowText, R::Window},      {R::Text, R::Base},           {R::Text, R::AlternateBase},
        {R::PlaceholderText, R::Base},   {R::ButtonText, R::Button},   {R::ToolTipText, R::ToolTipBase},
        {R::HighlightedText, R::Highlight}, {R::Link, R::Base},        {R::LinkVisited, R::Base},
        {R::WindowText, R::BrightText},
    };
    // Disabled controls show these dimmed.
    const std::vector<std::pair<R, R>> dimmedText = {
        {R::WindowText, R::Window}, {R::Text, R::Base}, {R::ButtonText, R::Button}};

    for (const char* name : {"Light", "Dark"}) {
        SCOPED_TRACE(name);
        look.ApplyTheme(QLatin1String(name));
        const QPalette palette = QApplication::palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // NoRole is skipped because a palette holds no brush for it. Every other role must be
            // set explicitly in every group, so no colour is left to come from elsewhere.
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                if (role != QPalette::NoRole) {
                    EXPECT_TRUE(palette.isBrushSet(group, R(role))) << "group " << group << " role " << role;
                }
            }
            // 4.5 applies to active and inactive text; disabled text needs only 2.
            const double least = group == QPalette::Disabled ? 2.0 : 4.5;
            for (const auto& [text, ground] : textOnGround) {
                EXPECT_GE(Contrast(palette.color(group, text), palette.color(group, ground)), least)
                    << "group " << group << " text " << text << " on " << ground;
            }
        }
        for (const auto& [text, ground] : dimmedText) {
            const QColor active = palette.color(QPalette::Active, text);
            const QColor disabled = palette.color(QPalette::Disabled, text);
            EXPECT_NE(disabled, active) << "text " << text;
            // Disabled text must lose more than half of the active contrast. If the active
            // contrast is 12, disabled must fall below 6 while still staying at 2 or more.
            EXPECT_LT(Contrast(disabled, palette.color(QPalette::Disabled, ground)),
                      Contrast(active, palette.color(QPalette::Active, ground)) / 2)
                << "text " << text;
        }
    }
}

TEST_F(AppearanceTest, BackdropNamesWithoutCompositorPaintAnOpaqueFill)
{
    // The offscreen platform has no compositor.
    ASSERT_EQ(WindowAppearance::DetectTranslucency(), WindowAppearance::Translucency::Unsupported);
    WindowAppearance& look = MakeAppearance(WindowAppearance::DetectTranslucency());
    // Unsupported translucency leaves the window without a translucent background attribute.
    EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
    Show();

    enum class Expect { Opaque, Backdrop };
    const std::vector<std::pair<QString, Expect>> cases = {
        {QStringLiteral("Mica"), Expect::Backdrop}, {QStringLiteral("MicaAlt"), Expect::Backdrop},
        {QStringLiteral("None"), Expect::Opaque},   {QStringLiteral("mica"), Expect::Opaque},
        {QString(), Expect::Opaque},                {QStringLiteral("Other"), Expect::Opaque},
    };
    for (const char* theme : {"Light", "Dark"}) {
        look.ApplyTheme(QLatin1String(theme));
        // Read after each theme is applied, since the expected opaque colour differs between Light
        // and Dark.
        const QColor windowColour = QApplication::palette().color(QPalette::Window);
        for (const auto& [name, expected] : cases) {
            SCOPED_TRACE(std::string(theme) + " " + name.toStdString());
            // From the other kind, so that staying put cannot pass.
            look.ApplyBackdrop(expected == Expect::Opaque ? QStringLiteral("Mica") : QStringLiteral("None"));
            look.ApplyBackdrop(name);

            EXPECT_FALSE(look.isTranslucent());
            // Backdrop names hide the opaque layer; "None", "mica", empty and unknown names keep
            // it shown.
            EXPECT_EQ(layer->isVisible(), expected == Expect::Opaque);
            const QColor fill = look.backdropFill();
            // backdropFill is an invalid QColor whenever no backdrop is active.
            EXPECT_EQ(fill.isValid(), expected == Expect::Backdrop);
            if (expected == Expect::Backdrop) {
                // Without a compositor the fill is fully opaque, yet still differs from the plain
                // window colour.
                EXPECT_EQ(fill.alpha(), 255);
                EXPECT_NE(fill.rgb(), windowColour.rgb());
            }
            // The spacer areas show the fill for a backdrop and the layer's window colour
            // otherwise.
            ExpectBackdropAreas(Grab(), expected == Expect::Backdrop ? fill : windowColour);
        }

        // Two strengths: MicaAlt strays further from the window colour than Mica.
        look.ApplyBackdrop(QStringLiteral("Mica"));
        const QColor mica = look.backdropFill();
        look.ApplyBackdrop(QStringLiteral("MicaAlt"));
        const QColor micaAlt = look.backdropFill();
        // Measured by RGB distance alone, since both fills are opaque here.
        EXPECT_GT(Distance(micaAlt, windowColour), Distance(mica, windowColour)) << theme;
    }
}

TEST_F(AppearanceTest, TranslucentWindowSwitchesBackdropsAtRunTimeOnTheSameNativeWindow)
{
    // Supported, with no native window yet, lets the appearance set WA_TranslucentBackground.
    WindowAppearance& look = MakeAppearance(WindowAppearance::Translucency::Supported);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    look.ApplyTheme(QStringLiteral("Dark"));
    look.ApplyBackdrop(QStringLiteral("Mica"));
    Show();
    // The native handle is recorded so it can be compared after the switches below.
    const WId nativeWindow = window->winId();

    EXPECT_TRUE(look.isTranslucent());
    EXPECT_FALSE(layer->isVisible());
    const QColor mica = look.backdropFill();
    // Strictly between 0 and 255, so the fill is partly transparent. The ARGB32 grab checks that
    // alpha too.
    EXPECT_GT(mica.alpha(), 0);
    EXPECT_LT(mica.alpha(), 255);
    ExpectBackdropAreas(Grab(), mica);

    look.ApplyBackdrop(QStringLiteral("MicaAlt"));
    const QColor micaAlt = look.backdropFill();
    // MicaAlt is the more opaque of the two, yet still below 255.
    EXPECT_GT(micaAlt.alpha(), mica.alpha());
    EXPECT_LT(micaAlt.alpha(), 255);
    ExpectBackdropAreas(Grab(), micaAlt);

    // Off at run time: the opaque layer covers the window again.
    look.ApplyBackdrop(QStringLiteral("None"));
    EXPECT_FALSE(look.isTranslucent());
    EXPECT_TRUE(layer->isVisible());
    // "None" shows the opaque layer, painted in the dark window colour.
    ExpectBackdropAreas(Grab(), DarkPalette().color(QPalette::Window));

    look.ApplyBackdrop(QStringLiteral("Mica"));
    EXPECT_TRUE(look.isTranslucent());
    // Turning Mica back on reproduces the earlier fill and keeps the same native handle and
    // attribute.
    ExpectBackdropAreas(Grab(), mica);
    EXPECT_EQ(window->winId(), nativeWindow);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
}

TEST_F(AppearanceTest, WindowWithANativeWindowAlreadyStaysOpaque)
{
    // Creating the native window first means the Supported request cannot set the translucency
    // attribute.
    window->winId();
    WindowAppearance& look = MakeAppearance(WindowAppearance::Translucency::Supported);
    EXPECT_FALSE(window->testAttribute(Qt::WA_TranslucentBackground));
    look.ApplyBackdrop(QStringLiteral("MicaAlt"));
    Show();

    EXPECT_FALSE(look.isTranslucent());
    EXPECT_FALSE(layer->isVisible());
    // The backdrop falls back to an opaque fill, painted in place of the hidden layer.
    EXPECT_EQ(look.backdropFill().alpha(), 255);
    ExpectBackdropAreas(Grab(), look.backdropFill());
}

TEST_F(AppearanceTest, StyleSheetColoursFollowTheTheme)
{
    WindowAppearance& look = MakeAppearance(WindowAppearance::Translucency::Unsupported);
    Show();
    // The background layer is styled `background: palette(window)` by the application style sheet.
    const std::vector<std::pair<QString, QColor>> cases = {
        {QStringLiteral("Dark"), DarkPalette().color(QPalette::Window)},
        {QStringLiteral("Light"), LightPalette().color(QPalette::Window)},
        {QStringLiteral("Default"), desktop->palette.color(QPalette::Window)},
        {QStringLiteral("Dark"), DarkPalette().color(QPalette::Window)},
    };
    // Default comes after Light and Dark again after Default, so the style sheet colour must
    // follow every switch, including the way back from the desktop look.
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        look.ApplyTheme(name);
        // The layer's centre pixel shows the `palette(window)` background of the current theme.
        const QImage shot = layer->grab().toImage();
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).rgb(), expected.rgb());
    }
}

} // namespace
