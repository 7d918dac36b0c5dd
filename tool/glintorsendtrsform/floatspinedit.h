// A spin editor for floating-point values without limits, stepping by 1.
// It accepts digits, signs and the locale's decimal separator, and shows a
// value in its shortest exact form.
#pragma once

#include <QAbstractSpinBox>

namespace glintor {

class TFloatSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TFloatSpinEdit(QWidget *parent = nullptr);

    // The text read as a number; 0 when it is not one.
    double Value() const;
    void SetValue(double value);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
};

} // namespace glintor
