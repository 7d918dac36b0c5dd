// The bar above a table's rows: the filter expression with completion of
// the column names, checked while it is typed (green when it can be
// applied, red with the reason when not), the filter in force while the
// line shows another, the recent filters, a message line for a wrong
// expression or the progress of applying one, the follow and pause buttons
// and the count of records waiting.
#pragma once

#include "sortedlist/fieldextractor.h"

#include <QStringList>
#include <QWidget>

#include <functional>

#include <string>
#include <vector>

class QCompleter;
class QLabel;
class QLineEdit;
class QMenu;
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
    // Checks an expression as it is typed: the reason it cannot be applied,
    // empty when it can.
    void SetChecker(std::function<QString(const QString &)> checker) { checker_ = std::move(checker); }
    // The filter now in force (empty for none): shown beside the line while
    // the line says something else, and put first among the recent ones.
    void SetApplied(const QString &text);
    const QString &Applied() const { return applied_; }
    // The filters applied last, newest first; at most kRecentFilters.
    static constexpr int kRecentFilters = 10;
    const QStringList &Recent() const { return recent_; }
    void SetRecent(QStringList recent);
    // How the line stands: empty, valid or not, as drawn.
    enum class TLineState { Empty, Valid, Invalid };
    TLineState LineState() const { return lineState_; }

    QLineEdit *Edit() const { return edit_; }
    QLabel *Message() const { return message_; }
    QToolButton *PauseButton() const { return pause_; }
    QLabel *WaitingBadge() const { return badge_; }
    QCompleter *Completer() const { return completer_; }
    QLabel *InForce() const { return inForce_; }
    QToolButton *RecentButton() const { return recentButton_; }
    QMenu *RecentMenu() const { return recentMenu_; }
    QToolButton *FollowButton() const { return follow_; }

signals:
    // Enter in the expression: the text to filter by (empty for none).
    void FilterEntered(const QString &text);
    void PauseToggled(bool paused);
    void FollowToggled(bool follow);

private:
    void offerCompletions();
    void insertCompletion(const QString &name);
    void checkLine();
    void showInForce();
    void fillRecentMenu();

    std::vector<TFieldExtractor> columns_;
    QLineEdit *edit_;
    QLabel *message_;
    QToolButton *pause_;
    QLabel *badge_;
    QCompleter *completer_;
    QStringListModel *names_;
    QLabel *inForce_;
    QToolButton *recentButton_;
    QMenu *recentMenu_;
    QToolButton *follow_;
    std::function<QString(const QString &)> checker_;
    QString applied_;
    QStringList recent_;
    TLineState lineState_ = TLineState::Empty;
};

} // namespace glintor
