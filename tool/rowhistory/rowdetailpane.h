// The pane below a table that shows the selected record: its fields with
// their values, and its versions seen this session (when each came, its
// revision, and what it changed) newest first.
#pragma once

#include <QWidget>

#include <cstddef>
#include <cstdint>

class QLabel;
class QTableWidget;

namespace glintor {

class TDataList;
class TRowHistory;

class TRowDetailPane : public QWidget {
    Q_OBJECT
public:
    // The newest versions listed; older ones are counted only.
    static constexpr size_t kShownVersions = 500;

    explicit TRowDetailPane(QWidget *parent = nullptr);

    // Shows the row block `row` of `list` (null empties the pane).
    void ShowRow(const TDataList &list, const TRowHistory &history, const uint8_t *row);
    void Clear();

    QTableWidget *Fields() const { return fields_; }
    QTableWidget *Versions() const { return versions_; }
    QLabel *Title() const { return title_; }

private:
    QLabel *title_;
    QTableWidget *fields_;
    QTableWidget *versions_;
};

} // namespace glintor
