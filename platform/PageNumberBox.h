#pragma once

#include <QLineEdit>

namespace Lirvo {

// The page-number entry. Its value is a double, NaN when the entry is empty. The binding writes it
// with setValue, which neither clamps nor reports anything. A user's entry is taken when it is
// committed (Enter or leaving the box): empty gives NaN; a finite number within the 32-bit integer
// range is taken as it is (the window rounds it); anything else (text, an infinity, a number beyond
// the 32-bit range) is refused: inputRejected is emitted and the shown value is restored. Only an
// accepted entry that differs from the value (NaN equals NaN here) emits valueChanged(old, new).
// UI thread only.
class PageNumberBox : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)

public:
    explicit PageNumberBox(QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value); // programmatic: shown as it is, no signal

    // How an entry is read: NaN for empty; nullopt-like refusal is reported by `ok` = false.
    static double parseEntry(const QString& text, bool* ok);
    static QString formatValue(double value);

    // Takes the current text as the user's entry (what Enter does).
    void commit();

signals:
    void valueChanged(double oldValue, double newValue);
    void inputRejected(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    double value_;
};

} // namespace Lirvo
