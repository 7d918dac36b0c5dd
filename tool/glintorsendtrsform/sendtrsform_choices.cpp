// The send dialog's lists of values: offered beside a field's editor, and
// labelled by the user.
#include "sendtrsform.h"

#include "floatspinedit.h"
#include "int64spinedit.h"
#include "params/historyfile.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace glintor {
namespace {

// Pixels taken from the right end of an editor to make room for its list button.
constexpr int kButtonWidth = 18;
// The property that marks a button as a list of values and holds the number of its field.
const char *const kChoices = "choicesFor";

// Only the one-part editors of a supported type take a value from a list.
bool takesChoices(const QWidget *editor)
{
    // Null is refused here, so the result of editorOf can be passed in without a test of its own.
    return editor && editor->isEnabled() &&
           (qobject_cast<const QLineEdit *>(editor) || qobject_cast<const TInt64SpinEdit *>(editor) ||
            qobject_cast<const TFloatSpinEdit *>(editor));
}

} // namespace

std::string TSendTrsForm::EditorValue(const QWidget *editor)
{
    if (const auto *spin = qobject_cast<const TInt64SpinEdit *>(editor))
        return std::to_string(spin->Value());
    // With up to 15 significant digits 0.1 reads "0.1" and not its longer binary expansion.
    // OfferChoices compares this text with the choices, so its form matters.
    if (const auto *number = qobject_cast<const TFloatSpinEdit *>(editor))
        return QString::number(number->Value(), 'g', 15).toStdString();
    if (const auto *edit = qobject_cast<const QLineEdit *>(editor))
        return edit->text().toLocal8Bit().toStdString();
    return {};
}

void TSendTrsForm::SetEditorValue(QWidget *editor, const std::string &value)
{
    // Text with no number in it, such as "abc", converts to 0 in both numeric branches.
    if (auto *spin = qobject_cast<TInt64SpinEdit *>(editor))
        spin->SetValue(std::strtoll(value.c_str(), nullptr, 10));
    else if (auto *number = qobject_cast<TFloatSpinEdit *>(editor))
        number->SetValue(QString::fromStdString(value).toDouble());
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->setText(QString::fromLocal8Bit(value));
}

std::map<std::string, std::string> TSendTrsForm::Values() const
{
    // Keyed by title, so of two fields with the same title the later one's value remains. Disabled
    // editors are left out.
    std::map<std::string, std::string> values;
    for (QWidget *editor : editors_)
        if (takesChoices(editor))
            values[editor->property(kTitle).toString().toLocal8Bit().toStdString()] = EditorValue(editor);
    return values;
}

void TSendTrsForm::Recall(const std::map<std::string, std::string> &values)
{
    for (QWidget *editor : editors_) {
        const auto it = values.find(editor->property(kTitle).toString().toLocal8Bit().toStdString());
        if (it == values.end() || !takesChoices(editor))
            continue;
        SetEditorValue(editor, it->second);
        // Keeps an OfferChoices call that comes later from replacing the value with the first
        // choice. When the choices were offered earlier, the recalled value has simply overwritten
        // the one chosen there.
        editor->setProperty(kGiven, true);
    }
}

QWidget *TSendTrsForm::editorOf(int number) const
{
    for (QWidget *editor : editors_)
        if (editor->property("tag").toInt() == number)
            return editor;
    return nullptr;
}

QLabel *TSendTrsForm::titleOf(int number) const
{
    for (QLabel *title : titles_)
        if (title->property("field").toInt() == number)
            return title;
    return nullptr;
}

QToolButton *TSendTrsForm::ChoiceButton(int number) const
{
    // The isValid test is needed because an unset property converts to 0, so a tool button without
    // it would pass for the list of field 0.
    for (auto *button : findChildren<QToolButton *>())
        if (button->property(kChoices).isValid() && button->property(kChoices).toInt() == number)
            return button;
    return nullptr;
}

void TSendTrsForm::OfferChoices(int number, const std::vector<TValueChoice> &choices)
{
    QWidget *editor = editorOf(number);
    if (!takesChoices(editor) || choices.empty())
        return;
    QToolButton *button = ChoiceButton(number);
    // The button is made, and the editor narrowed, once per field; later calls only refill the
    // menu. Without this test each refresh would cut another strip off the editor.
    if (!button) {
        button = new QToolButton(editor->parentWidget());
        button->setProperty(kChoices, number);
        button->setArrowType(Qt::DownArrow);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolTip(QStringLiteral("Values"));
        QRect area = editor->geometry();
        editor->setGeometry(area.adjusted(0, 0, -kButtonWidth, 0));
        // QRect::right() is left + width - 1, hence the + 1. An editor at 100 with width 80 has
        // right 179: it shrinks to 100..161 and the button takes 162..179.
        button->setGeometry(area.right() - kButtonWidth + 1, area.top(), kButtonWidth, area.height());
        button->setMenu(new QMenu(button));
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
    }
    // A field given no value would start at 0, which a list of values
    // (side: 1 or -1) often does not hold: it starts at the first choice.
    const std::string current = EditorValue(editor);
    const bool listed = std::any_of(choices.begin(), choices.end(),
                                    [&](const TValueChoice &choice) { return choice.Value == current; });
    // A value on the list is kept even when it was not given, so refilling the menu does not undo
    // what the user picked from it.
    if (!listed && !editor->property(kGiven).toBool())
        SetEditorValue(editor, choices.front().Value);
    QMenu *menu = button->menu();
    // Deletes the old actions, which the menu owns, and their connections with them.
    menu->clear();
    for (const TValueChoice &choice : choices) {
        const QString value = QString::fromLocal8Bit(choice.Value);
        // Value "1" with label "buy" reads "buy  (1)"; without a label it reads "1".
        const QString text = choice.Label.empty() ? value : QString::fromLocal8Bit(choice.Label) + QStringLiteral("  (") + value + QLatin1Char(')');
        // The lambda holds its own copy of the value, since `choices` may be gone when the user
        // clicks. With the editor as context, the connection ends when the editor is destroyed.
        connect(menu->addAction(text), &QAction::triggered, editor,
                [editor, value = choice.Value] { SetEditorValue(editor, value); });
    }
}

// Call this after the fields are added, since it walks the titles present now, and only once,
// since each call connects the context menu again. `labels` is kept as a plain pointer and used on
// later clicks, so it must live as long as the dialog can use it.
void TSendTrsForm::EnableLabels(TValueLabels *labels, const std::string &message, const std::string &path)
{
    labels_ = labels;
    message_ = message;
    labelsPath_ = path;
    for (QLabel *title : titles_) {
        const int number = title->property("field").toInt();
        if (!takesChoices(editorOf(number)))
            continue;
        title->setContextMenuPolicy(Qt::CustomContextMenu);
        title->setToolTip(QStringLiteral("Right-click to label the value"));
        connect(title, &QWidget::customContextMenuRequested, this, [this, number, title](const QPoint &pos) {
            QMenu menu;
            QAction *label = menu.addAction(QStringLiteral("&Label this value..."));
            // exec returns null when the menu is dismissed, which never equals `label`.
            if (menu.exec(title->mapToGlobal(pos)) == label)
                askLabel(number);
        });
        refreshChoices(number);
    }
}

void TSendTrsForm::SetHintChoices(int number, std::vector<TValueChoice> choices)
{
    hintChoices_[number] = std::move(choices);
    refreshChoices(number);
}

void TSendTrsForm::refreshChoices(int number)
{
    const auto hints = hintChoices_.find(number);
    // A copy, so hintChoices_ keeps the hints' own labels and a choice falls back to them once the
    // user's label is removed.
    std::vector<TValueChoice> choices = hints == hintChoices_.end() ? std::vector<TValueChoice>() : hints->second;
    if (QLabel *title = titleOf(number); labels_ && title)
        choices = labels_->Choices(message_, title->text().toLocal8Bit().toStdString(), std::move(choices));
    OfferChoices(number, choices);
}

void TSendTrsForm::askLabel(int number)
{
    QWidget *editor = editorOf(number);
    if (!editor)
        return;
    bool ok = false;
    const QString label = QInputDialog::getText(
        this, QStringLiteral("Label a value"),
        QStringLiteral("Label for the value %1:").arg(QString::fromLocal8Bit(EditorValue(editor))), QLineEdit::Normal,
        QString(), &ok);
    // Cancel changes nothing, while OK with an empty text goes on and removes the label.
    if (ok)
        LabelValue(number, label.toLocal8Bit().toStdString());
}

bool TSendTrsForm::LabelValue(int number, const std::string &label)
{
    QWidget *editor = editorOf(number);
    QLabel *title = titleOf(number);
    if (!labels_ || !editor || !title)
        return false;
    const std::string field = title->text().toLocal8Bit().toStdString();
    // Stored before saving, because Save writes the whole set held in memory. The title's text is
    // the key that refreshChoices looks up again.
    labels_->Set(message_, field, EditorValue(editor), label);
    try {
        labels_->Save(labelsPath_);
    } catch (const HistoryWriteError &error) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromLocal8Bit(error.what()));
        return false;
    }
    refreshChoices(number);
    return true;
}

} // namespace glintor
