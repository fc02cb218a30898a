#pragma once

#include <QHideEvent>
#include <QShowEvent>
#include <QWidget>

namespace Lirvo {

// Whether a widget is part of a shown window ("loaded"): it enters when it is first shown in a window
// and leaves only when its window is hidden. A view that covers it for a while, hiding one of its
// parents inside a shown window, does not make it leave; minimising (a spontaneous hide) neither.
class WindowPresence {
public:
    bool isLoaded() const { return loaded; }

    // From the widget's showEvent: true when the widget has just entered.
    bool entered(const QShowEvent& event)
    {
        if (event.spontaneous() || loaded)
            return false;
        loaded = true;
        return true;
    }

    // From the widget's hideEvent: true when the widget has just left.
    bool left(const QWidget& widget, const QHideEvent& event)
    {
        if (event.spontaneous() || !loaded || widget.window()->isVisible())
            return false;
        loaded = false;
        return true;
    }

private:
    bool loaded = false;
};

} // namespace Lirvo
