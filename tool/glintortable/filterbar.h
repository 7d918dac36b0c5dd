// The bar above a table's rows: the filter expression with completion of
// the column names, a message line for a wrong expression or the progress
// of applying one, the pause button and the count of records waiting.
#pragma once

#include "sortedlist/fieldextractor.h"

#include <QWidget>

#include <string>
#include <vector>

class QCompleter;
class QLabel;
class QLineEdit;
class QStringListModel;
class QToolButton;

namespace glintor {

class TFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit TFilterBar(QWidget *parent = nullptr);

    // The columns whose names completion offers.
    void SetColumns(std::vector<TFieldExtractor> fields);
    // A wrong expression: the message, and the cursor put where it went wrong.
    void ShowError(size_t position, const QString &message);
    void ShowProgress(int percent);
    void ClearMessage();
    // The records held back while the view is paused (hidden when not).
    void ShowWaiting(bool paused, size_t count);

    QLineEdit *Edit() const { return edit_; }
    QLabel *Message() const { return message_; }
    QToolButton *PauseButton() const { return pause_; }
    QLabel *WaitingBadge() const { return badge_; }
    QCompleter *Completer() const { return completer_; }

signals:
    // Enter in the expression: the text to filter by (empty for none).
    void FilterEntered(const QString &text);
    void PauseToggled(bool paused);

private:
    void offerCompletions();
    void insertCompletion(const QString &name);

    std::vector<TFieldExtractor> columns_;
    QLineEdit *edit_;
    QLabel *message_;
    QToolButton *pause_;
    QLabel *badge_;
    QCompleter *completer_;
    QStringListModel *names_;
};

} // namespace glintor
