#include "viewer/WindowAppearance.h"

#include "viewer/ThemePalettes.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Lirvo {

namespace {

struct DesktopLook {
    QString styleName;
    QPalette palette;
};

// Once an application style sheet is set, QApplication::style() is a style-sheet style that owns the
// real style as its child; the real one's name is what QStyleFactory knows.
QString ApplicationStyleName()
{
    const QStyle* style = QApplication::style();
    if (style->name().isEmpty()) {
        if (const QStyle* base = style->findChild<QStyle*>(QString(), Qt::FindDirectChildrenOnly))
            return base->name();
    }
    return style->name();
}

// Taken on the first call in the process, which the first WindowAppearance makes before it changes
// anything; every later window gets the same, never a look the program set itself.
const DesktopLook& CapturedDesktopLook()
{
    static const DesktopLook look{ApplicationStyleName(), QApplication::palette()};
    return look;
}

// A compositing manager announces itself by owning the _NET_WM_CM_S<screen> selection.
bool X11CompositorRuns()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // Qt connects to the screen that $DISPLAY names, as xcb reads it.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(nullptr, &host, &display, &screen))
        screen = 0;
    std::free(host);

    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atomReply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(selection.size()), selection.constData()), nullptr);
    const xcb_atom_t atom = atomReply ? atomReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atomReply);
    if (atom == XCB_ATOM_NONE)
        return false; // no client ever named it
    xcb_get_selection_owner_reply_t* ownerReply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    const bool owned = ownerReply && ownerReply->owner != XCB_NONE;
    std::free(ownerReply);
    return owned;
}

struct BackdropStrength {
    double tint;    // share of the accent colour mixed into the window colour
    double opacity; // of the fill where the desktop shows through
};

constexpr BackdropStrength MicaStrength{0.06, 0.72};
constexpr BackdropStrength MicaAltStrength{0.16, 0.86};

QColor Mix(const QColor& from, const QColor& to, double share)
{
    const auto channel = [share](int a, int b) { return int(a + (b - a) * share + 0.5); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

WindowAppearance::Translucency WindowAppearance::DetectTranslucency()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return Translucency::Supported;
    if (platform == QLatin1String("xcb") && X11CompositorRuns())
        return Translucency::Supported;
    return Translucency::Unsupported;
}

WindowAppearance::WindowAppearance(QWidget& window, QWidget& backgroundLayer, Translucency translucency)
    : window(window), backgroundLayer(backgroundLayer),
      canBeTranslucent(translucency == Translucency::Supported && !window.testAttribute(Qt::WA_WState_Created))
{
    CapturedDesktopLook();
    // Only before the native window exists does it get a surface with an alpha channel.
    if (canBeTranslucent)
        window.setAttribute(Qt::WA_TranslucentBackground);
    window.installEventFilter(this);
}

WindowAppearance::~WindowAppearance() = default;

void WindowAppearance::ApplyTheme(const QString& name)
{
    const bool isLight = name == QLatin1String("Light");
    const bool isDark = name == QLatin1String("Dark");
    const DesktopLook& desktop = CapturedDesktopLook();
    if (QStyle* style = QStyleFactory::create(isLight || isDark ? QStringLiteral("Fusion") : desktop.styleName))
        QApplication::setStyle(style);
    QApplication::setPalette(isLight ? LightPalette() : isDark ? DarkPalette() : desktop.palette);
    // The style sheet's palette(...) colours are fixed when its rules are cached; setting the sheet
    // again drops that cache, so the title area and the space around the pages take the new colours.
    qApp->setStyleSheet(qApp->styleSheet());
}

void WindowAppearance::ApplyBackdrop(const QString& name)
{
    backdrop = name == QLatin1String("Mica")      ? Backdrop::Mica
               : name == QLatin1String("MicaAlt") ? Backdrop::MicaAlt
                                                  : Backdrop::None;
    backgroundLayer.setVisible(backdrop == Backdrop::None);
    window.update();
}

bool WindowAppearance::isTranslucent() const
{
    return canBeTranslucent && backdrop != Backdrop::None;
}

QColor WindowAppearance::backdropFill() const
{
    if (backdrop == Backdrop::None)
        return {};
    const BackdropStrength strength = backdrop == Backdrop::Mica ? MicaStrength : MicaAltStrength;
    const QPalette& palette = window.palette();
    QColor fill = Mix(palette.color(QPalette::Window), palette.color(QPalette::Highlight), strength.tint);
    if (canBeTranslucent)
        fill.setAlphaF(float(strength.opacity));
    return fill;
}

bool WindowAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // Runs before the window's own painting and after Qt cleared (translucent) or filled (opaque) its
    // background; the children paint over it afterwards.
    if (watched == &window && event->type() == QEvent::Paint && backdrop != Backdrop::None) {
        QPainter painter(&window);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(window.rect(), backdropFill());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Lirvo
