/*
 * Shows one row per message field and turns the edited values back into field bytes. AddEditor
 * chooses the editor by the first letter of the type and keeps the row's state on it as dynamic
 * properties, which the checks, the problem list and the time stamping read later. OK goes through
 * accept, which closes the dialog only when CheckEditors finds nothing, after stampNow has filled
 * the untouched times. The caller then passes each editor to StoreEditor. FitHeight belongs after
 * the last AddEditor, since it works from the height the rows have reached.
 */
#include "sendtrsform.h"

#include "floatspinedit.h"
#include "int64spinedit.h"
#include "codecs/calendar.h"
#include "codecs/fieldcodecs.h"
#include "typewords.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstring>
#include <limits>

namespace glintor {
namespace {

constexpr int kEditorLeft = 120;
constexpr int kEditorWidth = 160;
constexpr int kPickerWidth = 78;
// Two pickers and a gap of 4 fill the width of one editor: 120 + 78 + 4 = 202, and 202 + 78 = 280
// = 120 + 160.
constexpr int kTimePickerLeft = 202;
// Holds the field's number; the date and time editors of one field share it. SendRecord reads this
// property by its literal name, so the two must change together.
const char *const kTag = "tag";
const char *const kPart = "timepart";
// Why the text of an editor does not fit its field (empty when it does).
const char *const kProblem = "problem";
// The most bytes a text editor's field holds.
const char *const kMaxBytes = "maxbytes";
// A time part that takes the time of OK.
const char *const kNow = "now";

// An empty type gives a zero character, which matches no branch of AddEditor, so the field gets
// the disabled "not supported" editor.
char upper(const std::string &type)
{
    if (type.empty())
        return '\0';
    const char c = type[0];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Date-time values of the pickers: the day, and the time of day on the
// epoch's day, each as the value the codecs take.
QDateTime toQDateTime(double value)
{
    const std::optional<CivilDateTime> t = DecodeDateTime(value);
    // A value that decodes to no date shows as midnight of the day that timeValue also uses.
    if (!t)
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return QDateTime(QDate(t->year, t->month, t->day), QTime(t->hour, t->minute, t->second, t->millisecond));
}

double dateValue(const QDate &date)
{
    return EncodeDateTime({date.year(), date.month(), date.day()}).value_or(0.0);
}

double timeValue(const QTime &time)
{
    return EncodeDateTime({1899, 12, 30, time.hour(), time.minute(), time.second(), time.msec()}).value_or(0.0);
}

} // namespace

IntRange IntegerRange(char letter, uint32_t size)
{
    const bool isSigned = letter == 'I' || letter == 'i';
    switch (size) {
    case 1: return isSigned ? IntRange{-128, 127} : IntRange{0, 255};
    case 2: return isSigned ? IntRange{-32768, 32767} : IntRange{0, 65535};
    case 4: return isSigned ? IntRange{INT32_MIN, INT32_MAX} : IntRange{0, UINT32_MAX};
    case 8:
        // The editor is signed: an unsigned 64-bit field offers the signed maximum.
        return isSigned ? IntRange{INT64_MIN, INT64_MAX} : IntRange{0, INT64_MAX};
    // Other sizes, such as 3 or 6, get 0 and 0, which TInt64SpinEdit takes as no range at all.
    default: return {0, 0};
    }
}

TSendTrsForm::TSendTrsForm(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The editor rows are laid out for an 11-pixel font.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    sb_ = new QScrollArea(this);
    sb_->setFrameShape(QFrame::NoFrame);
    // The content keeps the size AddEditor gives it; a resizable one would be fitted to the
    // viewport instead.
    sb_->setWidgetResizable(false);
    sb_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    content_ = new QWidget;
    content_->resize(kClientWidth, nextTop_);
    sb_->setWidget(content_);

    auto *bp = new QWidget(this);
    bp->setFixedHeight(kButtonPanelHeight);
    okBtn_ = new QPushButton(QStringLiteral("OK"), bp);
    okBtn_->setGeometry(144, 8, 75, 25);
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), bp);
    cancelBtn_->setGeometry(224, 8, 75, 25);
    dumpCheck_ = new QCheckBox(QStringLiteral("Show dump"), bp);
    dumpCheck_->move(6, 2);
    dumpCheck_->adjustSize();
    confirmCheck_ = new QCheckBox(QStringLiteral("Confirm send"), bp);
    confirmCheck_->setToolTip(QStringLiteral("Show the values and ask once more before the message goes"));
    confirmCheck_->move(6, 21);
    confirmCheck_->adjustSize();
    connect(okBtn_, &QPushButton::clicked, this, &TSendTrsForm::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

    messageLbl_ = new QLabel(this);
    messageLbl_->setWordWrap(true);
    messageLbl_->setStyleSheet(QStringLiteral("color: #c01010; padding: 2px 5px;"));
    messageLbl_->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the editors' area stretches. The dialog's height is fixed, so when the message label
    // appears this area gives up the room and the buttons stay at the bottom.
    layout->addWidget(sb_, 1);
    layout->addWidget(messageLbl_);
    layout->addWidget(bp);
    setFixedWidth(kClientWidth);
    FitHeight();
}

void TSendTrsForm::place(QWidget *editor, int left, int width, int number, const std::string &title)
{
    // Rows must be added before the dialog opens: a child given to a parent that is already
    // visible stays hidden until it is shown explicitly.
    editor->setParent(content_);
    editor->setProperty(kTag, number);
    editor->setProperty(kTitle, QString::fromLocal8Bit(title));
    watchCorrections(editor);
    // AddEditor moves nextTop_ on only after the whole row is placed, so the date and time of one
    // field land side by side.
    editor->setGeometry(left, nextTop_, width, editor->sizeHint().height());
    editors_.push_back(editor);
}

void TSendTrsForm::AddEditor(const std::string &title, const std::string &type, const uint8_t *value, uint32_t size,
                             int number)
{
    auto *label = new QLabel(QString::fromLocal8Bit(title), content_);
    const QString described =
        QStringLiteral("%1 (%2): %3")
            .arg(QString::fromLocal8Bit(title), QString::fromLocal8Bit(type),
                 QString::fromStdString(TypeInWords(type, size)));
    label->setToolTip(described);
    // An unset property reads as 0 through toInt, which is a real field number; -1 keeps the label
    // from passing for field 0.
    label->setProperty(kTag, -1);
    label->setProperty("field", number);
    titles_.push_back(label);
    label->move(5, nextTop_ + 2);
    label->adjustSize();

    QWidget *placed = nullptr;
    const char letter = upper(type);
    if (letter == 'C') {
        // No length limit on the editor: it would cut a pasted text without
        // a word; a text too long is refused at OK instead.
        auto *edit = new QLineEdit;
        // One byte is left for the terminating zero: a field of 16 bytes takes 15. A field of size
        // 0 accepts only an empty text.
        edit->setProperty(kMaxBytes, size > 0 ? static_cast<int>(size) - 1 : 0);
        // strnlen stops at the field's size, so a value that fills its field without a terminating
        // zero is not read past its end.
        if (value)
            edit->setText(QString::fromLocal8Bit(reinterpret_cast<const char *>(value), static_cast<qsizetype>(strnlen(reinterpret_cast<const char *>(value), size))));
        place(edit, kEditorLeft, kEditorWidth, number, title);
        placed = edit;
    } else if (letter == 'D') {
        auto *spin = new TFloatSpinEdit(type);
        // A value that cannot be converted leaves the 0 set by the editor's constructor.
        if (value)
            if (const std::optional<double> v = DecimalToFloat(value))
                spin->SetValue(*v);
        place(spin, kEditorLeft, kEditorWidth, number, title);
        placed = spin;
    } else if ((letter == 'I' || letter == 'U') && size >= 1 && size <= 8) {
        auto *spin = new TInt64SpinEdit;
        const IntRange range = IntegerRange(letter, size);
        // The range comes before the value, so that the value is clamped when it is set.
        spin->SetRange(range.minimum, range.maximum);
        if (value)
            spin->SetValue(ReadInt(type, value));
        place(spin, kEditorLeft, kEditorWidth, number, title);
        placed = spin;
    } else if (letter == 'T') {
        // A new message's time starts at now, to the millisecond.
        const QDateTime initial = value ? toQDateTime(TimeToDateTime(value)) : QDateTime::currentDateTime();
        auto *date = new QDateEdit;
        date->setMinimumDate(QDate(1, 1, 1));
        date->setMaximumDate(QDate(9999, 12, 31));
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Without arrows the whole value fits the picker's 78 pixels; the
        // keyboard and the wheel still step it.
        date->setButtonSymbols(QAbstractSpinBox::NoButtons);
        date->setDate(initial.date());
        date->setProperty(kPart, static_cast<int>(tpDate));
        // The flag and the initial values are set before the signal is connected; otherwise
        // filling the pickers would already count as a change by the user.
        date->setProperty(kNow, value == nullptr);
        place(date, kEditorLeft, kPickerWidth, number, title);
        auto *time = new QTimeEdit;
        time->setDisplayFormat(QStringLiteral("HH:mm:ss.zzz"));
        time->setButtonSymbols(QAbstractSpinBox::NoButtons);
        time->setTime(initial.time());
        time->setProperty(kPart, static_cast<int>(tpTime));
        time->setProperty(kNow, value == nullptr);
        // A time the user sets stays; else the message takes the time of OK.
        for (QDateTimeEdit *part : {static_cast<QDateTimeEdit *>(date), static_cast<QDateTimeEdit *>(time)})
            connect(part, &QDateTimeEdit::dateTimeChanged, this, [date, time] {
                // Changing either half fixes both, so a date picked by hand is not joined to the
                // time of OK.
                date->setProperty(kNow, false);
                time->setProperty(kNow, false);
            });
        place(time, kTimePickerLeft, kPickerWidth, number, title);
        placed = time;
    } else {
        auto *edit = new QLineEdit(QStringLiteral("<type %1 is not supported>").arg(QString::fromLocal8Bit(type)));
        // Being disabled keeps the placeholder out of the message: CheckEditors does not report it
        // and StoreEditor skips it.
        edit->setEnabled(false);
        place(edit, kEditorLeft, kEditorWidth, number, title);
        placed = edit;
    }
    // Searches by number because a time field has two editors, and both need the tooltip and the
    // flag.
    for (QWidget *editor : editors_)
        if (editor->property(kTag).toInt() == number) {
            editor->setToolTip(described);
            editor->setProperty(kGiven, value != nullptr);
        }
    nextTop_ += placed->height() + 2;
    // Room for the scroll bar is kept free even while none is shown, so it does not cover the
    // editors when the rows outgrow the window.
    content_->resize(kClientWidth - sb_->verticalScrollBar()->sizeHint().width(), nextTop_);
}

// Checks the editors afresh and leaves each result in its kProblem property, where showProblems
// and the text watcher find it. Date and time editors have no check here.
std::vector<std::pair<QWidget *, std::string>> TSendTrsForm::CheckEditors()
{
    std::vector<std::pair<QWidget *, std::string>> problems;
    for (QWidget *editor : editors_) {
        std::string problem;
        if (const auto *number = qobject_cast<TFloatSpinEdit *>(editor))
            problem = number->Problem();
        else if (const auto *integer = qobject_cast<TInt64SpinEdit *>(editor))
            problem = integer->Problem();
        else if (const auto *text = qobject_cast<QLineEdit *>(editor); text && editor->property(kMaxBytes).isValid()) {
            // Counts bytes in the local encoding, not letters: where a letter takes two bytes,
            // four of them make 8 and do not fit a limit of 7.
            const qsizetype length = text->text().toLocal8Bit().size();
            const int most = editor->property(kMaxBytes).toInt();
            if (length > most)
                problem = std::to_string(length) + " characters; the field takes at most " + std::to_string(most);
        }
        const bool bad = !problem.empty() && editor->isEnabled();
        // The empty style sheet removes the red border left by an earlier check.
        editor->setStyleSheet(bad ? QStringLiteral("border: 1px solid #d01010;") : QString());
        editor->setProperty(kProblem, bad ? QString::fromStdString(problem) : QString());
        if (bad)
            problems.emplace_back(editor, problem);
    }
    return problems;
}

void TSendTrsForm::accept()
{
    const auto problems = CheckEditors();
    if (problems.empty()) {
        messageLbl_->hide();
        // Comes before QDialog::accept, which ends exec, so the caller reads the stamped times.
        stampNow();
        QDialog::accept();
        return;
    }
    // Without the call to QDialog::accept the dialog stays open with the texts as typed; the first
    // bad editor is scrolled into view and focused.
    QWidget *first = problems.front().first;
    showProblems();
    sb_->ensureWidgetVisible(first);
    first->setFocus();
    QToolTip::showText(first->mapToGlobal(QPoint(0, first->height())),
                       QString::fromStdString(problems.front().second), first);
}

// Builds the list from the editors' properties and not from the last check's result, so a mark
// cleared since then drops out of the text.
void TSendTrsForm::showProblems()
{
    QString text;
    for (QWidget *editor : editors_)
        if (const QString problem = editor->property(kProblem).toString(); !problem.isEmpty())
            text += editor->property(kTitle).toString() + QStringLiteral(": ") + problem + QLatin1Char('\n');
    messageLbl_->setText(text.trimmed());
    messageLbl_->setVisible(!text.isEmpty());
}

void TSendTrsForm::watchCorrections(QWidget *editor)
{
    // A spin editor types into a line edit of its own.
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        line = editor->findChild<QLineEdit *>();
    if (!line)
        return;
    connect(line, &QLineEdit::textChanged, this, [this, editor] {
        // Editors without a mark return at once, so ordinary typing does not rebuild the list.
        if (editor->property(kProblem).toString().isEmpty())
            return;
        // The mark goes at the first change, without a new check; the next OK decides whether the
        // text fits.
        editor->setProperty(kProblem, QString());
        editor->setStyleSheet(QString());
        showProblems();
    });
}

void TSendTrsForm::stampNow()
{
    // Read once for all editors, so the date and time of a field belong to the same instant even
    // around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    for (QWidget *editor : editors_) {
        if (!editor->property(kNow).toBool())
            continue;
        // A changed date would otherwise emit dateTimeChanged, whose handler clears the flag on
        // both halves; the time editor would then be skipped and keep the time at which the dialog
        // was built.
        const QSignalBlocker quiet(editor);
        if (auto *date = qobject_cast<QDateEdit *>(editor))
            date->setDate(now.date());
        else if (auto *time = qobject_cast<QTimeEdit *>(editor))
            time->setTime(now.time());
    }
}

void TSendTrsForm::FitHeight()
{
    // Rows beyond the greatest height are reached by scrolling.
    setFixedHeight(std::min(nextTop_ + kButtonPanelHeight + 10, kMaxClientHeight));
}

// No size is passed, so the caller must make sure that the whole field lies inside the message, as
// SendRecord does. For a time field it is called twice, and each call names only its own part,
// tpDate or tpTime.
void TSendTrsForm::StoreEditor(uint8_t *field, QWidget *editor, const std::string &type)
{
    if (!editor->isEnabled() || type.empty())
        return;
    // The codecs' results are not looked at: a refused value leaves the
    // field as the message's defaults filled it.
    if (auto *spin = qobject_cast<TInt64SpinEdit *>(editor))
        WriteInt(type, field, spin->Value());
    else if (auto *edit = qobject_cast<QLineEdit *>(editor))
        WriteChars(type, edit->text().toLocal8Bit().toStdString(), field);
    else if (auto *date = qobject_cast<QDateEdit *>(editor))
        WriteTime(type, tpDate, field, dateValue(date->date()));
    else if (auto *time = qobject_cast<QTimeEdit *>(editor))
        WriteTime(type, tpTime, field, timeValue(time->time()));
    else if (auto *number = qobject_cast<TFloatSpinEdit *>(editor))
        WriteDecimal(type, field, number->Value());
}

} // namespace glintor
