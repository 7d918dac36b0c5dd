// A spin editor for decimal values, stepping by 1.  It takes any text, so
// nothing typed is dropped silently; Problem says why a text cannot be
// stored unchanged in the field (not a number, too many decimals, too
// large).  Both the point and the locale's decimal separator are accepted,
// and a value shows in its shortest exact form.
#pragma once

#include <QAbstractSpinBox>

#include <string>

namespace glintor {

class TFloatSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    // `type` is the field's type text ("d" precision "." scale).
    explicit TFloatSpinEdit(std::string type = "d38.19", QWidget *parent = nullptr);

    // The text read as a number; 0 when it has a problem.
    double Value() const;
    void SetValue(double value);
    // Why the text cannot be stored unchanged; empty when it can.
    std::string Problem() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    std::string type_;
};

} // namespace glintor
