// The small dialog in which the user picks or types a parameter string (an
// environment settings string or an object URL), offered from a history
// file, with an optional second box for a stream's or service's open
// parameters.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glintor {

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

    QComboBox *ParamsCombo() const { return paramsCombo_; }
    QLineEdit *OpenEdit() const { return openEdit_; }
    QLabel *OpenLbl() const { return openLbl_; }
    QPushButton *OKBtn() const { return okBtn_; }
    QPushButton *CancelBtn() const { return cancelBtn_; }
    QPushButton *DeleteBtn() const { return deleteBtn_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showLines(const std::vector<std::string> &lines);
    std::vector<std::string> lines() const;

    QComboBox *paramsCombo_;
    QLabel *openLbl_;
    QLineEdit *openEdit_;
    QPushButton *okBtn_;
    QPushButton *cancelBtn_;
    QPushButton *deleteBtn_;
    std::string file_;
};

} // namespace glintor
