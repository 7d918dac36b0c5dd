#include "connstringdialog.h"

#include "params/historyfile.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include <vector>

namespace glintor {

TConnStringDialog::TConnStringDialog(QWidget *parent) : QDialog(parent)
{
    // No title-bar buttons but a way to close: Escape or the window manager.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(470, 97);

    paramsCombo_ = new QComboBox(this);
    paramsCombo_->setEditable(true);
    paramsCombo_->setInsertPolicy(QComboBox::NoInsert);
    // Parameter strings name streams and services, whose case matters: when
    // the box loses focus it must not swap what was typed for an entry that
    // differs only in case, which a case-blind completer makes it do.
    paramsCombo_->completer()->setCaseSensitivity(Qt::CaseSensitive);
    paramsCombo_->setGeometry(4, 12, 461, paramsCombo_->sizeHint().height());

    openLbl_ = new QLabel(QStringLiteral("Open parameters:"), this);
    openLbl_->move(4, 44);
    openLbl_->adjustSize();
    openEdit_ = new QLineEdit(this);
    openEdit_->setGeometry(92, 40, 373, openEdit_->sizeHint().height());

    okBtn_ = new QPushButton(QStringLiteral("OK"), this);
    okBtn_->setGeometry(310, 67, 75, 25);
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setGeometry(390, 67, 75, 25);
    deleteBtn_ = new QPushButton(QStringLiteral("&Delete entry"), this);
    deleteBtn_->setToolTip(QStringLiteral("Takes the entry shown out of the history"));
    deleteBtn_->setGeometry(4, 67, 90, 25);
    connect(deleteBtn_, &QPushButton::clicked, this, [this] {
        try {
            DeleteEntry();
        } catch (const HistoryWriteError &error) {
            QMessageBox::critical(this, QStringLiteral("Error"), QString::fromLocal8Bit(error.what()));
        }
    });
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

void TConnStringDialog::LoadHistory(const std::string &file)
{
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
    out.reserve(static_cast<size_t>(paramsCombo_->count()) + 1);
    for (int i = 0; i < paramsCombo_->count(); ++i)
        out.push_back(paramsCombo_->itemText(i).toLocal8Bit().toStdString());
    return out;
}

void TConnStringDialog::SaveHistory(const std::string &file, const std::string &text)
{
    std::vector<std::string> entries = lines();
    if (!PromoteHistoryEntry(entries, text))
        return;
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
