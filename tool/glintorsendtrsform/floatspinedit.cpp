#include "floatspinedit.h"

#include <QLineEdit>
#include <QLocale>

#include <charconv>
#include <cmath>

namespace glintor {

TFloatSpinEdit::TFloatSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("0"));
}

double TFloatSpinEdit::Value() const
{
    bool ok = false;
    const QString text = lineEdit()->text().trimmed();
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

void TFloatSpinEdit::SetValue(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    lineEdit()->setText(text);
}

void TFloatSpinEdit::stepBy(int steps)
{
    SetValue(Value() + steps);
}

QValidator::State TFloatSpinEdit::validate(QString &input, int &) const
{
    const QString decimal = QLocale().decimalPoint();
    for (const QChar c : input)
        if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-') && QString(c) != decimal)
            return QValidator::Invalid;
    return QValidator::Acceptable;
}

} // namespace glintor
