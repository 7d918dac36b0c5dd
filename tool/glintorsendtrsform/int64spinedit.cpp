/*
 * Edits a 64-bit integer kept as the text of the line edit; the two bounds are the only other
 * state. Value and Problem parse the text against the bounds at each call, while SetRange,
 * SetValue and stepBy write it back through clamp.
 */
#include "int64spinedit.h"

#include "codecs/numberinput.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace glintor {

TInt64SpinEdit::TInt64SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0"));
}

// The minimum must not exceed the maximum, as std::clamp requires; 0 and 0 switch the range off.
void TInt64SpinEdit::SetRange(int64_t minimum, int64_t maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    // Rewrites the text under the new bounds. A text with a problem reads as 0, which is then
    // clamped: for 10 to 20 it becomes 10.
    SetValue(Value());
}

int64_t TInt64SpinEdit::clamp(int64_t value) const
{
    return HasRange() ? std::clamp(value, minimum_, maximum_) : value;
}

int64_t TInt64SpinEdit::Value() const
{
    int64_t value = 0;
    return ReadIntegerInput(lineEdit()->text().toStdString(), minimum_, maximum_, value).empty() ? value : 0;
}

std::string TInt64SpinEdit::Problem() const
{
    int64_t value = 0;
    return ReadIntegerInput(lineEdit()->text().toStdString(), minimum_, maximum_, value);
}

void TInt64SpinEdit::SetValue(int64_t value)
{
    lineEdit()->setText(QString::number(clamp(value)));
}

void TInt64SpinEdit::stepBy(int steps)
{
    const int64_t value = Value();
    int64_t next = 0;
    // Saturate instead of wrapping at the ends of the 64-bit range.
    if (__builtin_add_overflow(value, static_cast<int64_t>(steps), &next))
        next = steps > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    // The clamp follows the saturation: with a range of 0 to 255, ten steps up from 250 end at
    // 255.
    SetValue(next);
}

QValidator::State TInt64SpinEdit::validate(QString &, int &) const
{
    // Every keystroke stays; see Problem.
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TInt64SpinEdit::stepEnabled() const
{
    const int64_t value = Value();
    StepEnabled enabled = StepNone;
    if (!HasRange() || value < maximum_)
        enabled |= StepUpEnabled;
    if (!HasRange() || value > minimum_)
        enabled |= StepDownEnabled;
    return enabled;
}

} // namespace glintor
