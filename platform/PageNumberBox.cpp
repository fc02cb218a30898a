/*
 * A line edit that holds a double page number apart from its text. setValue writes both. commit
 * runs on Enter, or on losing focus after an edit, and parses the text. A refused entry gets the
 * old value's text back and is reported; an accepted one is stored, shown and reported when it
 * differs.
 */
#include "platform/PageNumberBox.h"

#include <QFocusEvent>
#include <QLocale>

#include <cmath>
#include <limits>

namespace Lirvo {

PageNumberBox::PageNumberBox(QWidget* parent)
    : QLineEdit(parent), value_(std::numeric_limits<double>::quiet_NaN())
{
    setAlignment(Qt::AlignCenter);
    connect(this, &QLineEdit::returnPressed, this, &PageNumberBox::commit);
}

void PageNumberBox::setValue(double value)
{
    value_ = value;
    setText(formatValue(value));
}

QString PageNumberBox::formatValue(double value)
{
    if (std::isnan(value))
        return {};
    // Up to 15 significant digits: 3 shows as "3" and 2.5 as "2.5".
    return QString::number(value, 'g', 15);
}

double PageNumberBox::parseEntry(const QString& text, bool* ok)
{
    const QString trimmed = text.trimmed();
    *ok = true;
    if (trimmed.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    bool parsed = false;
    // The C locale is tried first, so a point as the decimal separator is read in every locale.
    // Only text it refuses goes to the user's locale.
    double value = QLocale::c().toDouble(trimmed, &parsed);
    if (!parsed)
        value = QLocale().toDouble(trimmed, &parsed);
    // Infinities and values beyond the 32-bit range are refused, not converted to a page number.
    if (!parsed || !std::isfinite(value) || value < double(std::numeric_limits<int32_t>::min())
        || value > double(std::numeric_limits<int32_t>::max())) {
        *ok = false;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value;
}

void PageNumberBox::commit()
{
    const QString entry = text();
    bool ok = false;
    const double entered = parseEntry(entry, &ok);
    if (!ok) {
        setText(formatValue(value_));
        emit inputRejected(entry);
        return;
    }
    const double old = value_;
    value_ = entered;
    setText(formatValue(entered));
    const bool same = (std::isnan(old) && std::isnan(entered)) || old == entered;
    if (!same)
        emit valueChanged(old, entered);
}

void PageNumberBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only edited text is committed on focus loss, so tabbing through the box emits nothing.
    if (isModified()) {
        setModified(false);
        commit();
    }
}

} // namespace Lirvo
