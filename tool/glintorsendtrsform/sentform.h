// A service's sent-transactions window: one row per request it posted,
// oldest first, with its result (waiting, accepted, rejected with the
// reply's text, timed out, not sent); rejects, time-outs and sends that
// failed are drawn red.
#pragma once

#include "requestlog.h"

#include <QWidget>

#include <cstdint>

class QTableWidget;

namespace glintor {

class TSentForm : public QWidget {
    Q_OBJECT
public:
    // `log` outlives the window.
    TSentForm(const TRequestLog &log, const QString &title);

    // Redraws the rows when the log changed since the last time.
    void Refresh();
    QTableWidget *Table() const { return table_; }

    enum Column { ColNumber, ColTime, ColMessage, ColResult, ColText, ColCount };

private:
    const TRequestLog &log_;
    uint64_t shown_ = UINT64_MAX;
    QTableWidget *table_;
};

} // namespace glintor
