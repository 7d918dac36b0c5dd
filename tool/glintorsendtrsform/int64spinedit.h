// A spin editor for 64-bit integers (Qt's own is 32-bit).  With a range
// (minimum and maximum not both 0) a value that is set is pulled into the
// range; a typed one is never changed: Problem says why it does not fit,
// and the send window refuses to send it.  Without a range it takes any
// 64-bit value.
#pragma once

#include <QAbstractSpinBox>

#include <cstdint>
#include <string>

namespace glintor {

class TInt64SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TInt64SpinEdit(QWidget *parent = nullptr);

    void SetRange(int64_t minimum, int64_t maximum);
    int64_t Minimum() const { return minimum_; }
    int64_t Maximum() const { return maximum_; }
    bool HasRange() const { return minimum_ != 0 || maximum_ != 0; }

    // The text read as a 64-bit integer; 0 when it has a problem.
    int64_t Value() const;
    void SetValue(int64_t value);
    // Why the text cannot be stored unchanged; empty when it can.
    std::string Problem() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int64_t clamp(int64_t value) const;

    int64_t minimum_ = 0;
    int64_t maximum_ = 0;
};

} // namespace glintor
