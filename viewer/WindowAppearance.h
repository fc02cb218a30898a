#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QWidget;

namespace Lirvo {

// The window's colour theme and backdrop, each chosen by the name the settings store ("Light",
// "Dark", "Mica", "MicaAlt", ...); names are compared exactly. UI thread only.
//
// Theme: "Light" and "Dark" set the Fusion style with the program's own complete palette for the
// whole application, so dialogs follow; any other name brings back the desktop's style and palette as
// they were when the first WindowAppearance of the process was made (before anything changed them).
//
// Backdrop: Linux has no system backdrop material, so "Mica" and "MicaAlt" are imitated by a fill of
// the window colour tinted with the accent (MicaAlt more tinted and less see-through than Mica),
// painted by the window itself behind its content while `backgroundLayer` is hidden. Where a
// compositor can show the desktop through the window, the fill is partly transparent; elsewhere the
// same tinted colour is painted opaque, so the window never shows black. Any other name shows
// `backgroundLayer`, the opaque fill (styled in the application style sheet), and paints nothing.
//
// Whether the window is translucent is decided once, at construction: a native window cannot take an
// alpha channel later without being made anew. A backdrop change at run time only switches what is
// painted.
class WindowAppearance : public QObject {
    Q_OBJECT

public:
    enum class Translucency { Unsupported, Supported };

    // On Wayland always; on X11 when a compositing manager owns the _NET_WM_CM_S<screen> selection
    // now; on any other platform (offscreen included) never.
    static Translucency DetectTranslucency();

    // `window` is the top-level window and `backgroundLayer` the opaque fill behind all its content;
    // both must outlive this object. Made before the window is first shown: a window whose native
    // window already exists stays opaque whatever `translucency` says. Starts with no backdrop.
    WindowAppearance(QWidget& window, QWidget& backgroundLayer, Translucency translucency = DetectTranslucency());
    ~WindowAppearance() override;

    void ApplyTheme(const QString& name);
    void ApplyBackdrop(const QString& name);

    // A backdrop is applied and the desktop shows through it.
    bool isTranslucent() const;
    // The colour the window paints behind its content while a backdrop is applied (opaque unless
    // translucent); invalid without a backdrop.
    QColor backdropFill() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Backdrop { None, Mica, MicaAlt };

    QWidget& window;
    QWidget& backgroundLayer;
    const bool canBeTranslucent;
    Backdrop backdrop = Backdrop::None;
};

} // namespace Lirvo
