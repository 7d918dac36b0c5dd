/*
 * Edits a decimal whose value is kept only as the text of the line edit. Value and Problem parse
 * that text anew at each call, and SetValue and stepBy write it back.
 */
#include "floatspinedit.h"

#include "codecs/numberinput.h"

#include <QLineEdit>
#include <QLocale>

namespace glintor {
namespace {

char localeSeparator()
{
    const QString point = QLocale().decimalPoint();
    // A separator that is not a single ASCII character does not fit the reader's char argument, so
    // the point is used.
    return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode()) : '.';
}

} // namespace

TFloatSpinEdit::TFloatSpinEdit(std::string type, QWidget *parent) : QAbstractSpinBox(parent), type_(std::move(type))
{
    SetValue(0.0);
}

std::string TFloatSpinEdit::Problem() const
{
    double value = 0;
    return ReadDecimalInput(lineEdit()->text().toStdString(), localeSeparator(), type_, value);
}

double TFloatSpinEdit::Value() const
{
    double value = 0;
    return ReadDecimalInput(lineEdit()->text().toStdString(), localeSeparator(), type_, value).empty() ? value : 0.0;
}

void TFloatSpinEdit::SetValue(double value)
{
    QString text = QString::fromStdString(ShortestText(value));
    text.replace(QLatin1Char('.'), QString(QLatin1Char(localeSeparator())));
    lineEdit()->setText(text);
}

void TFloatSpinEdit::stepBy(int steps)
{
    // A text with a problem counts as 0 here, so one step up replaces it with 1.
    SetValue(Value() + steps);
}

QValidator::State TFloatSpinEdit::validate(QString &, int &) const
{
    // Every keystroke stays; a text that does not fit is reported at the
    // field and keeps the dialog from sending.
    return QValidator::Acceptable;
}

} // namespace glintor
