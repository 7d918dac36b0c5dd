/*
 * Lets the user type or pick a filter expression and sends it out through FilterEntered; no rows
 * are filtered here. Each change of the line runs checkLine, which colours it by the checker's
 * answer, and showInForce, which names the applied filter while the line differs from it. The
 * filter in force changes only through SetApplied, so an owner that accepts a text has to call it,
 * which also renews the recent menu. Errors and progress share one label, so the later message
 * replaces the earlier.
 */
#include "filterbar.h"

#include "rowfilter/columncompletion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringListModel>
#include <QToolButton>

namespace glintor {
namespace {

// The widest the note of the filter in force gets; the whole is its tooltip.
constexpr int kInForceWidth = 260;

} // namespace

TFilterBar::TFilterBar(QWidget *parent) : QWidget(parent)
{
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(QStringLiteral("Filter, e.g. qty > 100 and isin ~ \"XS\" (Enter applies)"));
    edit_->setClearButtonEnabled(true);
    message_ = new QLabel(this);
    message_->setVisible(false);
    pause_ = new QToolButton(this);
    pause_->setText(QStringLiteral("Pause"));
    pause_->setCheckable(true);
    pause_->setToolTip(QStringLiteral("Hold the view still; records keep arriving and wait"));
    badge_ = new QLabel(this);
    badge_->setVisible(false);
    inForce_ = new QLabel(this);
    inForce_->setVisible(false);
    recentMenu_ = new QMenu(this);
    recentButton_ = new QToolButton(this);
    recentButton_->setText(QStringLiteral("Recent"));
    recentButton_->setToolTip(QStringLiteral("The filters applied last in this table"));
    recentButton_->setPopupMode(QToolButton::InstantPopup);
    recentButton_->setMenu(recentMenu_);
    recentButton_->setEnabled(false);
    follow_ = new QToolButton(this);
    follow_->setText(QStringLiteral("Follow"));
    follow_->setCheckable(true);
    follow_->setToolTip(QStringLiteral("Keep the last row in view as rows come"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(edit_, 1);
    layout->addWidget(recentButton_);
    layout->addWidget(inForce_);
    layout->addWidget(message_);
    layout->addWidget(badge_);
    layout->addWidget(follow_);
    layout->addWidget(pause_);
    connect(follow_, &QToolButton::toggled, this, &TFilterBar::FollowToggled);
    // textChanged also fires for setText, so a completed word or a recent filter is checked like a
    // typed one.
    connect(edit_, &QLineEdit::textChanged, this, [this] {
        checkLine();
        showInForce();
    });

    names_ = new QStringListModel(this);
    completer_ = new QCompleter(names_, this);
    // setWidget is used rather than the line edit's own setCompleter, which would match and
    // replace the whole line instead of the word at the cursor.
    completer_->setWidget(edit_);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    // textEdited comes from the user's edits only, so inserting a completion does not open the
    // popup again.
    connect(edit_, &QLineEdit::textEdited, this, &TFilterBar::offerCompletions);
    connect(completer_, qOverload<const QString &>(&QCompleter::activated), this, &TFilterBar::insertCompletion);
    connect(edit_, &QLineEdit::returnPressed, this, [this] {
        // With the popup open, Enter is meant for the list of names and must not apply the
        // half-typed filter.
        if (!completer_->popup()->isVisible())
            emit FilterEntered(edit_->text());
    });
    // The clear button empties the text without an Enter: that drops the filter.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Tested untrimmed: a line of blanks still waits for Enter.
        if (text.isEmpty())
            emit FilterEntered(text);
    });
    connect(pause_, &QToolButton::toggled, this, &TFilterBar::PauseToggled);
}

void TFilterBar::SetColumns(std::vector<TFieldExtractor> fields)
{
    columns_ = std::move(fields);
}

void TFilterBar::offerCompletions()
{
    const std::string text = edit_->text().toStdString();
    const TWordAtCursor word = WordBefore(text, static_cast<size_t>(edit_->cursorPosition()));
    QStringList offers;
    // After qty > 100 and is, a column isin is offered; a name already typed in full is not.
    for (const std::string &name : ColumnsStartingWith(columns_, word.Prefix))
        if (name.size() > word.Prefix.size())
            offers << QString::fromStdString(name);
    if (offers.isEmpty()) {
        completer_->popup()->hide();
        return;
    }
    names_->setStringList(offers);
    // The offers are already filtered, so an empty prefix makes the popup show them all.
    completer_->setCompletionPrefix(QString());
    completer_->complete();
}

void TFilterBar::insertCompletion(const QString &name)
{
    const std::string text = edit_->text().toStdString();
    const auto cursor = static_cast<size_t>(edit_->cursorPosition());
    const TWordAtCursor word = WordBefore(text, cursor);
    QString edited = edit_->text();
    // In qty > 100 and is, the word starts at 14 and the cursor stands at 16; isin replaces two
    // characters and the cursor goes to 18, before any text that follows.
    edited.replace(static_cast<int>(word.Start), static_cast<int>(cursor - word.Start), name);
    edit_->setText(edited);
    edit_->setCursorPosition(static_cast<int>(word.Start) + static_cast<int>(name.size()));
}

void TFilterBar::checkLine()
{
    const QString text = edit_->text();
    // Without a checker, any line that is not blank counts as valid.
    const QString problem = text.trimmed().isEmpty() || !checker_ ? QString() : checker_(text);
    lineState_ = text.trimmed().isEmpty() ? TLineState::Empty
                 : problem.isEmpty()      ? TLineState::Valid
                                          : TLineState::Invalid;
    // Indexed by TLineState, so the order must stay Empty, Valid, Invalid.
    static const QString styles[] = {QString(), QStringLiteral("QLineEdit { background: #e6f4e6; }"),
                                     QStringLiteral("QLineEdit { background: #fbe3e3; }")};
    edit_->setStyleSheet(styles[static_cast<int>(lineState_)]);
    edit_->setToolTip(problem);
}

void TFilterBar::SetApplied(const QString &text)
{
    applied_ = text.trimmed();
    if (!applied_.isEmpty()) {
        // A filter used again moves to the front: a, b, c becomes c, a, b when c is applied.
        recent_.removeAll(applied_);
        recent_.prepend(applied_);
        while (recent_.size() > kRecentFilters)
            recent_.removeLast();
        fillRecentMenu();
    }
    showInForce();
}

void TFilterBar::SetRecent(QStringList recent)
{
    recent_ = std::move(recent);
    // The newest come first, so cutting the end drops the oldest.
    while (recent_.size() > kRecentFilters)
        recent_.removeLast();
    fillRecentMenu();
}

void TFilterBar::fillRecentMenu()
{
    // Clearing also deletes the menu's old actions, and their connections go with them.
    recentMenu_->clear();
    for (const QString &filter : recent_)
        connect(recentMenu_->addAction(filter), &QAction::triggered, this, [this, filter] {
            // setText raises no returnPressed, so the filter is sent explicitly.
            edit_->setText(filter);
            emit FilterEntered(filter);
        });
    recentButton_->setEnabled(!recent_.isEmpty());
}

void TFilterBar::showInForce()
{
    // While the line says something else, the filter that holds is named.
    const bool differs = edit_->text().trimmed() != applied_;
    inForce_->setVisible(differs);
    if (!differs)
        return;
    const QString text = applied_.isEmpty() ? QStringLiteral("in force: none") : QStringLiteral("in force: %1").arg(applied_);
    inForce_->setToolTip(text);
    inForce_->setText(inForce_->fontMetrics().elidedText(text, Qt::ElideMiddle, kInForceWidth));
}

void TFilterBar::ShowError(size_t position, const QString &message)
{
    message_->setStyleSheet(QStringLiteral("color: #b00020"));
    message_->setText(message);
    message_->setVisible(true);
    edit_->setCursorPosition(static_cast<int>(position));
}

void TFilterBar::ShowProgress(int percent)
{
    // Takes away the red that ShowError may have left on the label.
    message_->setStyleSheet(QString());
    message_->setText(QStringLiteral("Filtering... %1%").arg(percent));
    message_->setVisible(true);
}

void TFilterBar::ClearMessage()
{
    message_->clear();
    message_->setVisible(false);
}

void TFilterBar::ShowWaiting(bool paused, size_t count)
{
    badge_->setVisible(paused);
    badge_->setText(QStringLiteral("%1 waiting").arg(count));
    // The caption follows the state passed in, not the button's own toggle.
    pause_->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

} // namespace glintor
