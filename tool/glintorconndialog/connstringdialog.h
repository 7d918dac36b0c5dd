// The small dialog in which the user picks or types a parameter string (an
// environment settings string or an object URL), offered from a history
// file, with an optional second box for a stream's or service's open
// parameters.  It says what it asks for, shows an example in each empty box,
// and keeps itself open with the reason when the entry cannot be used.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glintor {

class TSecurityPane;

class TConnStringDialog : public QDialog {
    Q_OBJECT
public:
    explicit TConnStringDialog(QWidget *parent = nullptr);

    // Fills the combo box from the file, most recent first, and selects the
    // first entry (or empties the box when there is none).
    void LoadHistory(const std::string &file);
    // Moves `text` to the top of the list and rewrites the file; throws
    // HistoryWriteError when it cannot be written.
    void SaveHistory(const std::string &file, const std::string &text);
    // Puts `text` in the open-parameter box and enables the box and its label
    // only when open parameters are asked for.
    void SetOpenParams(const std::string &text, bool enabled);
    // Takes the entry in the box out of the list and the file loaded last;
    // throws HistoryWriteError when it cannot be written.
    void DeleteEntry();
    // What the dialog is for (shown above the box) and the examples that
    // the empty boxes show.
    void SetHint(const QString &hint);
    void SetExamples(const QString &params, const QString &openParams);
    // The reason an entry cannot be used, empty when it can; OK keeps the
    // dialog open and shows the reason while there is one.
    using Check = std::function<std::string(const std::string &)>;
    void SetCheck(Check check) { check_ = std::move(check); }
    // Adds the login and TLS fields of a router address: they show the
    // items of the address in the box and, at OK, write into it.
    void ShowSecurity();
    // Null until ShowSecurity.
    TSecurityPane *SecurityPane() const { return securityPane_; }

    QComboBox *ParamsCombo() const { return paramsCombo_; }
    QLineEdit *OpenEdit() const { return openEdit_; }
    QLabel *OpenLbl() const { return openLbl_; }
    QLabel *HintLbl() const { return hintLbl_; }
    // The reason the last OK was refused; hidden while there is none.
    QLabel *ProblemLbl() const { return problemLbl_; }
    QPushButton *OKBtn() const { return okBtn_; }
    QPushButton *CancelBtn() const { return cancelBtn_; }
    QPushButton *DeleteBtn() const { return deleteBtn_; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showLines(const std::vector<std::string> &lines);
    std::vector<std::string> lines() const;

    QLabel *hintLbl_;
    QComboBox *paramsCombo_;
    QLabel *openLbl_;
    QLineEdit *openEdit_;
    QLabel *problemLbl_;
    QPushButton *okBtn_;
    QPushButton *cancelBtn_;
    QPushButton *deleteBtn_;
    std::string file_;
    Check check_;
    TSecurityPane *securityPane_ = nullptr;
};

} // namespace glintor
