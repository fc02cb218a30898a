#pragma once

#include "platform/SystemError.h"

#include <QString>
#include <QWidget>

#include <string>

namespace Lirvo {

// Loads a Qt Designer form from the application's resources at run time, creating the program's own
// widget classes that the form names. Throws SystemError when the form cannot be read or built.
QWidget* LoadMarkup(const QString& resourcePath, QWidget* parent);

// Loads the form as the whole content of `host`, edge to edge, and returns the form's root.
QWidget* LoadMarkupInto(QWidget& host, const QString& resourcePath);

// The element of a loaded form with this object name, anywhere below root. A form that lacks it or
// gives it another type does not match the code built on it, so that throws SystemError.
template <typename T>
T* RequireElement(QWidget* root, const char* name)
{
    QWidget* found = root->findChild<QWidget*>(QLatin1String(name));
    T* typed = qobject_cast<T*>(found);
    if (!typed) {
        throw SystemError(SystemError::InvalidData, std::string("markup: element ") + name
                                                        + (found ? " has the wrong type" : " is missing"));
    }
    return typed;
}

} // namespace Lirvo
