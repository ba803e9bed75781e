// The step count editor. Its text is its value: whatever the user types or
// pastes stays as typed and is reported at once; bounds apply to values the
// program sets, to stepping, and when the user leaves the box.
#include "window/SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <optional>

namespace {

// A whole decimal number with an optional sign that fits an int, else nothing.
std::optional<int> ReadInteger(const QString &text)
{
    qsizetype p = 0;
    bool negative = false;
    if (p < text.size() && (text[p] == u'+' || text[p] == u'-')) {
        negative = text[p] == u'-';
        ++p;
    }
    if (p == text.size())
        return std::nullopt;
    long long value = 0;
    for (; p < text.size(); ++p) {
        const QChar c = text[p];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return int(value);
}

// The keys a user can type into the box: digits, signs, the decimal separator and
// control keys (backspace, the clipboard shortcuts...).
bool IsTypeable(QChar c, QChar decimalSeparator)
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == decimalSeparator
        || c.unicode() < 32 || c.unicode() == 127;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // The text is reported as it changes; the base class has no value of its own.
    setKeyboardTracking(false);
    lineEdit()->setText(QString::number(FMinValue));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { emit Changed(); });
}

void TSpinEdit::SetRange(int minValue, int maxValue)
{
    FMinValue = minValue;
    FMaxValue = std::max(minValue, maxValue);
}

int TSpinEdit::Value() const
{
    return ReadInteger(lineEdit()->text()).value_or(FMinValue);
}

void TSpinEdit::SetValue(int value)
{
    const QString text = QString::number(std::clamp(value, FMinValue, FMaxValue));
    if (text != lineEdit()->text())
        lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps)
{
    const long long stepped = (long long)Value() + steps;
    SetValue(int(std::clamp<long long>(stepped, FMinValue, FMaxValue)));
    lineEdit()->selectAll();
}

QValidator::State TSpinEdit::validate(QString &, int &) const
{
    // Any text may stand in the box (pasting can bring anything); it reads as
    // the minimum when it is not a whole number.
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    // A typed text out of range, or not a number, steps to within the bounds
    // either way ("200" goes to 128 up or down).
    const std::optional<int> typed = ReadInteger(lineEdit()->text());
    if (!typed || *typed < FMinValue || *typed > FMaxValue)
        return StepUpEnabled | StepDownEnabled;
    const int value = *typed;
    StepEnabled enabled = StepNone;
    if (value < FMaxValue)
        enabled |= StepUpEnabled;
    if (value > FMinValue)
        enabled |= StepDownEnabled;
    return enabled;
}

void TSpinEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QApplication::beep();
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the arrow keys step, by one.
        event->ignore();
        return;
    default:
        break;
    }
    // Editing shortcuts pass, whatever text the platform gives them.
    static const QKeySequence::StandardKey editing[] = {QKeySequence::Paste, QKeySequence::Copy,
                                                        QKeySequence::Cut,   QKeySequence::Undo,
                                                        QKeySequence::Redo,  QKeySequence::SelectAll};
    const bool shortcut = std::any_of(std::begin(editing), std::end(editing),
                                      [event](QKeySequence::StandardKey key) { return event->matches(key); });
    const QString text = event->text();
    const auto typeable = [this](QChar c) { return IsTypeable(c, FDecimalSeparator); };
    if (!shortcut && !std::all_of(text.begin(), text.end(), typeable)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    const int value = Value();
    if (value < FMinValue || value > FMaxValue)
        SetValue(value);
}
