// The dialog that composes one message: a label and an editor per field,
// placed row by row in a scroll box, prefilled from a row when one is given,
// and the step that writes the edited values into the message's data.
#pragma once

#include "valuechoices.h"

#include <QDialog>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace glintor {

class TSendTrsForm : public QDialog {
    Q_OBJECT
public:
    // The largest client height; taller forms scroll.
    static constexpr int kMaxClientHeight = 390;
    static constexpr int kClientWidth = 305;
    static constexpr int kButtonPanelHeight = 41;
    // The editor property that says the field was given a value (a row's,
    // or the last one sent), which a list of choices keeps.
    static constexpr const char *kGiven = "given";
    // The editor property that holds its field's title.
    static constexpr const char *kTitle = "title";

    explicit TSendTrsForm(QWidget *parent = nullptr);

    // Adds the label and the editor for field `number`, prefilled from the
    // value at `value` when given.  Throws CodecError for a time value that
    // holds no valid date.  The editor's tooltip names the field and its
    // type in words.  The time of a new message is the time of OK, unless
    // the user sets one.
    void AddEditor(const std::string &title, const std::string &type, const uint8_t *value, uint32_t size,
                   int number);
    // Fits the client height to the editors, up to kMaxClientHeight.
    void FitHeight();
    // Closes with OK only when every editor's text fits its field; else
    // marks the fields that do not, says why at each and in the message
    // line, and stays open: a value is never changed on its way out (a text
    // too long for its field is refused, not cut).  A field the user then
    // corrects drops its mark at once.
    void accept() override;
    // The editors whose text does not fit, with the reasons; marks them.
    std::vector<std::pair<QWidget *, std::string>> CheckEditors();
    // Writes the value of `editor` into the field at `field`, by `type`; a
    // disabled editor or an empty type writes nothing.
    static void StoreEditor(uint8_t *field, QWidget *editor, const std::string &type);

    // Offers `choices` for field `number` in a list beside its editor (a
    // choice sets the editor's value); no list for no choices.  A field
    // that was not given a value starts at the first choice.
    void OfferChoices(int number, const std::vector<TValueChoice> &choices);
    // The choices that the hints list for field `number`, offered with the
    // user's labels when labels are enabled.
    void SetHintChoices(int number, std::vector<TValueChoice> choices);
    // Lets the user label the value of a field (a right-click on its name):
    // the label goes to `labels` under `message` and the field's title, is
    // saved to `path`, and the field's list offers it from then on.
    void EnableLabels(TValueLabels *labels, const std::string &message, const std::string &path);
    // Labels the current value of field `number`; false without labels or
    // editor.  Shows the error when the file cannot be written.
    bool LabelValue(int number, const std::string &label);
    // The list button of field `number`, or null.
    QToolButton *ChoiceButton(int number) const;
    // The text of the value an editor holds, as a choice names it.
    static std::string EditorValue(const QWidget *editor);
    static void SetEditorValue(QWidget *editor, const std::string &value);
    // The one-part editors' values by field title, and putting such values
    // back (a ticket's last values; times are never remembered).
    std::map<std::string, std::string> Values() const;
    void Recall(const std::map<std::string, std::string> &values);

    // The editors in the order of creation, each with its field number in
    // its "tag" property.
    const std::vector<QWidget *> &Editors() const { return editors_; }
    int NextTop() const { return nextTop_; }
    QCheckBox *DumpCheck() const { return dumpCheck_; }
    // Asks once more, with the values, before the message goes.
    QCheckBox *ConfirmCheck() const { return confirmCheck_; }
    QPushButton *OKBtn() const { return okBtn_; }
    QPushButton *CancelBtn() const { return cancelBtn_; }
    QLabel *MessageLbl() const { return messageLbl_; }

private:
    void place(QWidget *editor, int left, int width, int number, const std::string &title);

    QScrollArea *sb_;
    QWidget *content_;
    QCheckBox *dumpCheck_;
    QCheckBox *confirmCheck_;
    QPushButton *okBtn_;
    QPushButton *cancelBtn_;
    QLabel *messageLbl_;
    QWidget *editorOf(int number) const;
    QLabel *titleOf(int number) const;
    void askLabel(int number);
    void refreshChoices(int number);
    // The editor's mark goes when its text changes; the message line keeps
    // the reasons of the others.
    void watchCorrections(QWidget *editor);
    void showProblems();
    void stampNow();

    std::vector<QWidget *> editors_;
    std::vector<QLabel *> titles_;
    TValueLabels *labels_ = nullptr;
    std::string message_;
    std::string labelsPath_;
    std::map<int, std::vector<TValueChoice>> hintChoices_;
    int nextTop_ = 5;
};

// The integer range of an "i"/"u" field of `size` bytes; {0, 0} (no limit)
// for sizes 3, 5, 6 and 7.
struct IntRange {
    int64_t minimum;
    int64_t maximum;
};
IntRange IntegerRange(char letter, uint32_t size);

} // namespace glintor
