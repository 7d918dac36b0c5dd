/*
 * Builds the parameter dialog and links its box, its history list and the optional security pane.
 * OK first lets the pane write its fields into the address, then runs the check on the result, and
 * closes the dialog only when neither gives a reason. The history lives in the combo box's items:
 * saving and deleting read them back, change the list and write the file. Text crosses between Qt
 * and std::string in the local 8-bit encoding in both directions.
 */
#include "connstringdialog.h"

#include "securitypane.h"
#include "params/historyfile.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include <stdexcept>
#include <vector>

namespace glintor {

TConnStringDialog::TConnStringDialog(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumWidth(520);

    hintLbl_ = new QLabel(this);
    hintLbl_->setWordWrap(true);
    hintLbl_->hide();

    paramsCombo_ = new QComboBox(this);
    paramsCombo_->setEditable(true);
    // Pressing Enter must not add the typed text as an item, because lines() takes the items for
    // the history.
    paramsCombo_->setInsertPolicy(QComboBox::NoInsert);
    // Parameter strings name streams and services, whose case matters: when
    // the box loses focus it must not swap what was typed for an entry that
    // differs only in case, which a case-blind completer makes it do.
    paramsCombo_->completer()->setCaseSensitivity(Qt::CaseSensitive);
    paramsCombo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    openLbl_ = new QLabel(QStringLiteral("Open parameters:"), this);
    openEdit_ = new QLineEdit(this);
    openLbl_->setBuddy(openEdit_);

    problemLbl_ = new QLabel(this);
    problemLbl_->setWordWrap(true);
    problemLbl_->setStyleSheet(QStringLiteral("color: #b00020"));
    problemLbl_->hide();

    okBtn_ = new QPushButton(QStringLiteral("OK"), this);
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    deleteBtn_ = new QPushButton(QStringLiteral("&Delete entry"), this);
    deleteBtn_->setToolTip(QStringLiteral("Takes the entry shown out of the history"));

    // Laid out rather than placed: no label is cut whatever the font.
    auto *form = new QFormLayout;
    form->addRow(paramsCombo_);
    form->addRow(openLbl_, openEdit_);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(deleteBtn_);
    buttons->addStretch(1);
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hintLbl_);
    layout->addLayout(form);
    layout->addWidget(problemLbl_);
    layout->addLayout(buttons);
    // The window's size limits follow the layout, so they adapt when the hint, the security pane
    // or the problem text appears.
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // The write error is caught here because an exception must not travel out of a slot into Qt's
    // event loop.
    connect(deleteBtn_, &QPushButton::clicked, this, [this] {
        try {
            DeleteEntry();
        } catch (const HistoryWriteError &error) {
            QMessageBox::critical(this, QStringLiteral("Error"), QString::fromLocal8Bit(error.what()));
        }
    });
    connect(okBtn_, &QPushButton::clicked, this, &TConnStringDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    // A corrected entry drops the old reason at once.
    connect(paramsCombo_, &QComboBox::editTextChanged, problemLbl_, &QLabel::hide);
}

void TConnStringDialog::SetHint(const QString &hint)
{
    hintLbl_->setText(hint);
    hintLbl_->setVisible(!hint.isEmpty());
}

void TConnStringDialog::SetExamples(const QString &params, const QString &openParams)
{
    paramsCombo_->lineEdit()->setPlaceholderText(params);
    openEdit_->setPlaceholderText(openParams);
}

void TConnStringDialog::ShowSecurity()
{
    // A second call would otherwise add another pane and another connection.
    if (securityPane_)
        return;
    securityPane_ = new TSecurityPane(this);
    // The cast relies on the constructor having installed a QVBoxLayout as the top layout.
    auto *box = static_cast<QVBoxLayout *>(layout());
    box->insertWidget(box->indexOf(problemLbl_), securityPane_);
    // The signal connected below reports later edits only, so the text already in the box is shown
    // by hand.
    securityPane_->ShowUrl(paramsCombo_->currentText().toLocal8Bit().toStdString());
    connect(paramsCombo_, &QComboBox::editTextChanged, securityPane_,
            [this](const QString &text) { securityPane_->ShowUrl(text.toLocal8Bit().toStdString()); });
}

void TConnStringDialog::accept()
{
    std::string problem;
    if (securityPane_) {
        try {
            const std::string url = securityPane_->ApplyTo(paramsCombo_->currentText().toLocal8Bit().toStdString());
            // Setting the text emits editTextChanged, which hides the old reason and refreshes the
            // pane; an unchanged address is left alone.
            if (url != paramsCombo_->currentText().toLocal8Bit().toStdString())
                paramsCombo_->setEditText(QString::fromLocal8Bit(url));
        } catch (const std::invalid_argument &error) {
            problem = error.what();
        }
    }
    // A reason from the pane wins and skips the check; without a check function every entry
    // passes.
    if (problem.empty() && check_)
        problem = check_(paramsCombo_->currentText().toLocal8Bit().toStdString());
    if (problem.empty()) {
        QDialog::accept();
        return;
    }
    // Shown last, since the edit above hides this label through editTextChanged.
    problemLbl_->setText(QString::fromLocal8Bit(problem));
    problemLbl_->show();
    paramsCombo_->setFocus();
}

void TConnStringDialog::LoadHistory(const std::string &file)
{
    // Remembered because DeleteEntry rewrites this file, while SaveHistory is told its file by the
    // caller.
    file_ = file;
    showLines(LoadHistoryFile(file));
}

void TConnStringDialog::showLines(const std::vector<std::string> &lines)
{
    paramsCombo_->clear();
    for (const std::string &line : lines)
        paramsCombo_->addItem(QString::fromLocal8Bit(line));
    if (paramsCombo_->count() > 0)
        paramsCombo_->setCurrentIndex(0);
    else
        paramsCombo_->setEditText(QString());
}

std::vector<std::string> TConnStringDialog::lines() const
{
    std::vector<std::string> out;
    // One place more than the items, for an entry that a caller puts on top.
    out.reserve(static_cast<size_t>(paramsCombo_->count()) + 1);
    for (int i = 0; i < paramsCombo_->count(); ++i)
        out.push_back(paramsCombo_->itemText(i).toLocal8Bit().toStdString());
    return out;
}

void TConnStringDialog::SaveHistory(const std::string &file, const std::string &text)
{
    std::vector<std::string> entries = lines();
    // On false neither the box nor the file is touched.
    if (!PromoteHistoryEntry(entries, text))
        return;
    // Refilling replaces the text in the box, so a caller must read it first, as EditParams does.
    // The box is already in the new order if the write below throws.
    paramsCombo_->clear();
    for (const std::string &line : entries)
        paramsCombo_->addItem(QString::fromLocal8Bit(line));
    SaveHistoryFile(file, entries);
}

void TConnStringDialog::DeleteEntry()
{
    std::vector<std::string> entries = lines();
    if (!RemoveHistoryEntry(entries, paramsCombo_->currentText().toLocal8Bit().toStdString()))
        return;
    // Written before the box is refilled: if this throws, the entry is still in the list on
    // screen.
    SaveHistoryFile(file_, entries);
    showLines(entries);
}

void TConnStringDialog::SetOpenParams(const std::string &text, bool enabled)
{
    openEdit_->setText(QString::fromLocal8Bit(text));
    openEdit_->setEnabled(enabled);
    openLbl_->setEnabled(enabled);
}

void TConnStringDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    paramsCombo_->setFocus();
}

} // namespace glintor
