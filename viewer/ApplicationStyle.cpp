/*
 * Loads the bundled App.qss style sheet and applies it to the whole application.
 */
#include "viewer/ApplicationStyle.h"

#include <QApplication>
#include <QFile>

namespace Lirvo {

void ApplyApplicationStyleSheet(QApplication& application)
{
    QFile style(QStringLiteral(":/markup/App.qss"));
    // A style sheet that cannot be opened leaves the default look in place.
    if (style.open(QIODevice::ReadOnly))
        application.setStyleSheet(QString::fromUtf8(style.readAll()));
}

} // namespace Lirvo
