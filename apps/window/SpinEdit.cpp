// The step count editor. Its text is its value: whatever the user types or
// pastes stays as typed and is reported at once; bounds apply to values the
// program sets, to stepping, and when the user leaves the box.
#include "window/SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionSpinBox>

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

// The window's style with narrower arrow buttons and a wider text field, so
// that three digits fit the 41-pixel box: the styles' own buttons (14 to 16
// pixels) leave room for two.
class TSpinEditStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        const QRect base = QProxyStyle::subControlRect(control, option, sub, widget);
        const auto *box = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
        if (control != CC_SpinBox || !box || box->buttonSymbols == QAbstractSpinBox::NoButtons)
            return base;
        // The buttons keep their right edge, top and height, and lose width.
        const QRect up = QProxyStyle::subControlRect(control, option, SC_SpinBoxUp, widget);
        if (up.width() <= ArrowButtonWidth)
            return base;
        const int buttonsLeft = up.right() + 1 - ArrowButtonWidth;
        switch (sub) {
        case SC_SpinBoxUp:
        case SC_SpinBoxDown:
            return QRect(buttonsLeft, base.top(), ArrowButtonWidth, base.height());
        case SC_SpinBoxEditField: {
            // Up to the buttons, keeping at most one pixel off them and off the frame.
            const QRect edit = base;
            const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
            const int left = std::min(edit.left(), box->rect.left() + frame + 1);
            const int right = buttonsLeft - 1 - std::min(1, std::max(0, up.left() - edit.right() - 1));
            return QRect(left, edit.top(), std::max(0, right - left + 1), edit.height());
        }
        default:
            return base;
        }
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorSpinUp && element != PE_IndicatorSpinDown) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The styles that draw their arrows this way (the Windows style) hand
        // over a rect inset from the button so far that in a narrow button
        // nothing is left of the arrow: a small solid triangle on its centre.
        QPoint centre = option->rect.center();
        if (option->state & State_Sunken)
            centre += QPoint(pixelMetric(PM_ButtonShiftHorizontal, option, widget),
                             pixelMetric(PM_ButtonShiftVertical, option, widget));
        const int rows = (ArrowWidth + 1) / 2;
        const int top = centre.y() - (rows - 1) / 2;
        painter->save();
        for (int row = 0; row < rows; ++row) {
            // Row 0 holds the point.
            const int y = element == PE_IndicatorSpinUp ? top + row : top + rows - 1 - row;
            painter->fillRect(centre.x() - row, y, 2 * row + 1, 1, option->palette.buttonText());
        }
        painter->restore();
    }

private:
    // Pixels, the separator line some styles draw at the buttons' left included.
    // No wider: Windows' hinting draws "128" in the window font 24 pixels wide,
    // three more than on Linux, and the field needs every pixel left of them.
    static constexpr int ArrowButtonWidth = 10;
    static constexpr int ArrowWidth = 5; // pixels, an odd number
};

// The style for the boxes made under the application's present style; one for
// them all, living as long as the application.
QStyle *SpinEditStyle()
{
    static QPointer<TSpinEditStyle> style;
    const QString key = QApplication::style()->name();
    if (!style || style->baseStyle()->name() != key) {
        style = new TSpinEditStyle(key);
        style->setParent(qApp);
    }
    return style;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // The text is reported as it changes; the base class has no value of its own.
    setKeyboardTracking(false);
    lineEdit()->setText(QString::number(FMinValue));
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { emit Changed(); });

    // Over the style the application has when the box is made. The text stands
    // one pixel off the field's edges instead of the usual two.
    setStyle(SpinEditStyle());
    lineEdit()->setTextMargins(-1, 0, -1, 0);

    // Focus that comes back to the window onto another control ends a wait for
    // the clamp (see focusOutEvent).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (FClampPending && IsAnotherControlOfWindow(now)) {
            FClampPending = false;
            ClampTyped();
        }
    });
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

void TSpinEdit::wheelEvent(QWheelEvent *event)
{
    // Only the arrows and the Up and Down keys step the box: a wheel turned over
    // the window must not drop a track's steps.
    event->ignore();
}

void TSpinEdit::focusInEvent(QFocusEvent *event)
{
    FClampPending = false;
    QAbstractSpinBox::focusInEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // The user leaves the box for another control of the window. The box's own
    // context menu, another window and another application take the focus only
    // for a while: it comes back here, and nothing changes.
    if (IsAnotherControlOfWindow(QApplication::focusWidget()))
        ClampTyped();
    else
        FClampPending = true;
}

void TSpinEdit::ClampTyped()
{
    const int value = Value();
    if (value < FMinValue || value > FMaxValue)
        SetValue(value);
}

bool TSpinEdit::IsAnotherControlOfWindow(const QWidget *focus) const
{
    return focus && focus != this && !isAncestorOf(focus) && focus->window() == window();
}
