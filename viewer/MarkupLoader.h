#pragma once

#include <QString>

class QWidget;

namespace Lirvo {

// Loads a Qt Designer form from the application's resources at run time, creating the program's own
// widget classes that the form names. Throws SystemError when the form cannot be read or built.
QWidget* LoadMarkup(const QString& resourcePath, QWidget* parent);

} // namespace Lirvo
