/*
 * Checks the send dialog from the editors it builds for a message's fields to the bytes those
 * editors write back. AddEditor is given a type, a size and either a row's bytes (a resend) or
 * null (a new message); OK then validates what was typed, and StoreEditor encodes each editor into
 * the message. An editor's "tag" property carries its field number and links the two ends, because
 * a time field has two editors and positions alone do not match. Further tests cover value lists,
 * labels kept in a file, and values recalled from an earlier dialog.
 */
#include "guitest.h"

#include "codecs/calendar.h"
#include "codecs/fieldcodecs.h"
#include "glintorsendtrsform/floatspinedit.h"
#include "glintorsendtrsform/int64spinedit.h"
#include "glintorsendtrsform/sendtrsform.h"
#include "glintorsendtrsform/typewords.h"

#include <QTest>

#include <morva.h>

#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QLineEdit>
#include <QTimeEdit>
#include <QMenu>
#include <QToolButton>

#include <gmock/gmock.h>

#include <array>
#include <cstring>
#include <tuple>

using namespace glintor;
using namespace glintor::testing;

namespace {

// Calls app() ahead of each test because Qt widgets need an application object before they are
// constructed.
class SendFormTest : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

// One field of every editor kind: text, i4, u8, decimal, time, float.
struct Row {
    // Six bytes for a c5 field: five characters and the terminating zero.
    char text[6];
    int32_t i4;
    uint64_t u8;
    uint8_t decimal[5];
    uint8_t time[10];
    double f;
};

// What AddEditor and StoreEditor need to know about a field of Row: its type, its size in bytes
// and where it starts.
struct FieldSpec {
    const char *type;
    uint32_t size;
    size_t offset;
};

// The index here is the field number that build() passes on and that comes back as an editor's
// tag, so the order matters. Editor positions run ahead of it after the time field: the float is
// field 5 but editor 6.
const FieldSpec kFields[] = {{"c5", 6, offsetof(Row, text)},       {"i4", 4, offsetof(Row, i4)},
                             {"u8", 8, offsetof(Row, u8)},         {"d5.2", 5, offsetof(Row, decimal)},
                             {"t", 10, offsetof(Row, time)},       {"f", 8, offsetof(Row, f)}};

// Adds an editor row for each entry of kFields. A null `row` makes a new message with default
// values; otherwise each editor is given the address of its own field inside the row. FitHeight
// comes last because the height depends on the rows added.
void build(TSendTrsForm &form, const Row *row)
{
    int number = 0;
    for (const FieldSpec &f : kFields) {
        const auto *value = row ? reinterpret_cast<const uint8_t *>(row) + f.offset : nullptr;
        form.AddEditor(std::string("field ") + f.type, f.type, value, f.size, number++);
    }
    form.FitHeight();
}

} // namespace

TEST_F(SendFormTest, OneEditorPerFieldByType)
{
    TSendTrsForm form;
    build(form, nullptr);
    const auto &editors = form.Editors();
    ASSERT_EQ(editors.size(), 7u) << "a time field has two pickers";

    auto *text = qobject_cast<QLineEdit *>(editors[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "");
    EXPECT_EQ(text->geometry().left(), 120);
    EXPECT_EQ(text->width(), 160);
    EXPECT_EQ(text->toolTip(), "field c5 (c5): text of up to 5 characters");
    EXPECT_EQ(editors[3]->toolTip(), "field d5.2 (d5.2): decimal, 5 digits, 2 after the point");

    auto *i4 = qobject_cast<TInt64SpinEdit *>(editors[1]);
    ASSERT_NE(i4, nullptr);
    EXPECT_EQ(i4->Minimum(), INT32_MIN);
    EXPECT_EQ(i4->Maximum(), INT32_MAX);
    EXPECT_EQ(i4->text(), "0");
    auto *u8 = qobject_cast<TInt64SpinEdit *>(editors[2]);
    ASSERT_NE(u8, nullptr);
    EXPECT_EQ(u8->Minimum(), 0);
    // The editor holds a signed 64-bit value, so the upper half of the unsigned range cannot be
    // entered.
    EXPECT_EQ(u8->Maximum(), INT64_MAX);

    auto *decimal = qobject_cast<TFloatSpinEdit *>(editors[3]);
    ASSERT_NE(decimal, nullptr);
    EXPECT_EQ(decimal->Value(), 0.0);
    EXPECT_EQ(decimal->text().size(), 3) << "0.0 in the locale's form";

    auto *date = qobject_cast<QDateEdit *>(editors[4]);
    auto *time = qobject_cast<QTimeEdit *>(editors[5]);
    ASSERT_NE(date, nullptr);
    ASSERT_NE(time, nullptr);
    const QDateTime shown(date->date(), time->time());
    // The form took its time a moment earlier, so up to five seconds of difference are allowed.
    EXPECT_LE(std::abs(shown.msecsTo(QDateTime::currentDateTime())), 5000) << "a new message's time is now";
    EXPECT_EQ(date->geometry().left(), 120);
    // The date picker starts at 120 and is 78 wide, so it ends at 198; a gap of 4 puts the time
    // picker at 202.
    EXPECT_EQ(time->geometry().left(), 202);
    EXPECT_EQ(date->width(), 78);
    // Both pickers carry field number 4, so storing by tag sends both halves to the same ten
    // bytes.
    EXPECT_EQ(date->property("tag").toInt(), 4);
    EXPECT_EQ(time->property("tag").toInt(), 4);

    auto *unsupported = qobject_cast<QLineEdit *>(editors[6]);
    ASSERT_NE(unsupported, nullptr);
    EXPECT_FALSE(unsupported->isEnabled());
    EXPECT_EQ(unsupported->text(), "<type f is not supported>");
}

TEST_F(SendFormTest, IntegerRanges)
{
    // The type letter counts in either case. Sizes that no integer has, such as 3 or 7, give 0 to
    // 0, which the spin editor below takes as having no range.
    struct Case {
        char letter;
        uint32_t size;
        int64_t minimum, maximum;
    } cases[] = {{'i', 1, -128, 127},          {'I', 2, -32768, 32767},
                 {'i', 4, INT32_MIN, INT32_MAX}, {'i', 8, INT64_MIN, INT64_MAX},
                 {'u', 1, 0, 255},             {'U', 2, 0, 65535},
                 {'u', 4, 0, UINT32_MAX},      {'u', 8, 0, INT64_MAX},
                 {'i', 3, 0, 0},               {'u', 7, 0, 0}};
    for (const Case &c : cases) {
        const IntRange range = IntegerRange(c.letter, c.size);
        EXPECT_EQ(range.minimum, c.minimum) << c.letter << c.size;
        EXPECT_EQ(range.maximum, c.maximum) << c.letter << c.size;
    }
    TInt64SpinEdit spin;
    spin.SetRange(-128, 127);
    // With the range -128 to 127, 300 ends up as 127.
    spin.SetValue(300);
    EXPECT_EQ(spin.Value(), 127) << "set values are pulled into the range";
    spin.SetRange(0, 0);
    spin.SetValue(INT64_MIN);
    EXPECT_EQ(spin.Value(), INT64_MIN) << "no range: any value";
    // One less than INT64_MIN would overflow, so the step must leave the value where it is.
    spin.stepBy(-1);
    EXPECT_EQ(spin.Value(), INT64_MIN) << "stepping saturates";
}

TEST_F(SendFormTest, HeightGrowsPerRowUpTo390)
{
    TSendTrsForm form;
    int previous = form.NextTop();
    for (int i = 0; i < 3; ++i) {
        form.AddEditor("f", "i4", nullptr, 4, i);
        EXPECT_GT(form.NextTop(), previous);
        previous = form.NextTop();
    }
    form.FitHeight();
    // Below the last row the form keeps 41 + 10 pixels; this holds only while the sum stays under
    // the cap.
    EXPECT_EQ(form.height(), form.NextTop() + 41 + 10);
    EXPECT_EQ(form.width(), 305);
    // Brings the form to 40 rows, far more than fit, so the height must stop at 390.
    for (int i = 3; i < 40; ++i)
        form.AddEditor("f", "i4", nullptr, 4, i);
    form.FitHeight();
    EXPECT_EQ(form.height(), 390);
}

TEST_F(SendFormTest, ResendPrefillsAndStoresEveryValueBack)
{
    Row row{};
    std::strcpy(row.text, "abc");
    row.i4 = -42;
    row.u8 = 1234567890123ull;
    ASSERT_EQ(WriteDecimal("d5.2", row.decimal, -123.45), MV_ERR_OK);
    // The whole part, 45429, is the day 2024-05-17. The fraction is 37815.25 seconds of a day: 10
    // * 3600 + 30 * 60 + 15.25, or 10:30:15.250, which the two pickers must show below.
    ASSERT_EQ(WriteTime("t", tpDate | tpTime, row.time, 45429.0 + 37815.25 / 86400.0), MV_ERR_OK);
    row.f = 2.5;

    TSendTrsForm form;
    build(form, &row);
    EXPECT_EQ(qobject_cast<QLineEdit *>(form.Editors()[0])->text(), "abc");
    EXPECT_EQ(qobject_cast<TInt64SpinEdit *>(form.Editors()[1])->Value(), -42);
    EXPECT_DOUBLE_EQ(qobject_cast<TFloatSpinEdit *>(form.Editors()[3])->Value(), -123.45);
    EXPECT_EQ(qobject_cast<QDateEdit *>(form.Editors()[4])->date(), QDate(2024, 5, 17));
    EXPECT_EQ(qobject_cast<QTimeEdit *>(form.Editors()[5])->time(), QTime(10, 30, 15, 250));

    Row message{};
    message.f = 9.0; // an unsupported field keeps what the message holds
    for (QWidget *editor : form.Editors()) {
        // Looks the field up by tag, not by loop position. The date and time pickers both reach
        // field 4 one after the other, so storing the second must keep the half written by the
        // first.
        const FieldSpec &f = kFields[editor->property("tag").toInt()];
        TSendTrsForm::StoreEditor(reinterpret_cast<uint8_t *>(&message) + f.offset, editor, f.type);
    }
    EXPECT_STREQ(message.text, "abc");
    EXPECT_EQ(message.i4, -42);
    EXPECT_EQ(message.u8, 1234567890123ull);
    // Comparing bytes shows that decoding into the editor and encoding again gives the identical
    // field, not just a close value.
    EXPECT_EQ(0, std::memcmp(message.decimal, row.decimal, sizeof row.decimal));
    EXPECT_EQ(0, std::memcmp(message.time, row.time, sizeof row.time));
    EXPECT_EQ(message.f, 9.0);
}

TEST_F(SendFormTest, InvalidTimeInTheRowRaises)
{
    // Ten zero bytes are no valid time, so AddEditor has to throw instead of showing some made-up
    // date.
    Row row{};
    TSendTrsForm form;
    EXPECT_THROW(form.AddEditor("t", "t", row.time, 10, 0), CodecError);
}

TEST_F(SendFormTest, TypedNumbersThatDoNotFitAreRefusedAtTheField)
{
    // For d5.2, two of the five digits belong after the point, which leaves three before it:
    // 999.99 is the largest value, and 1234.5 is refused although it has only five digits.
    struct Case {
        const char *type;
        uint32_t size;
        const char *typed;
        bool fits;
        double value; // what a fitting text stores
    } cases[] = {
        {"d5.2", 5, "99.5", true, 99.5},
        {"d5.2", 5, "99,5", true, 99.5},       // the comma too, never 995
        {"d5.2", 5, " -0.25 ", true, -0.25},
        {"d5.2", 5, "99.50", true, 99.5},      // a trailing zero changes nothing
        {"d5.2", 5, "99.555", false, 0},       // a decimal more than the field holds
        {"d5.2", 5, "1234.5", false, 0},       // too large
        {"d5.2", 5, "9x", false, 0},           // letters are not dropped silently
        {"d5.2", 5, "1.2.3", false, 0},
        {"d5.2", 5, "", false, 0},
        {"i4", 4, "2147483647", true, 2147483647},
        {"i4", 4, "99999999999", false, 0},    // never 2147483647
        {"i4", 4, "12abc", false, 0},
        {"u1", 1, "-1", false, 0},
        {"i8", 8, "99999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        TSendTrsForm form;
        form.AddEditor("value", c.type, nullptr, c.size, 0);
        auto *editor = static_cast<QAbstractSpinBox *>(form.Editors()[0]);
        // Writes into the spin box's inner line edit, as typing does. SetValue would pull the
        // number into the range and there would be nothing left to refuse.
        editor->findChild<QLineEdit *>()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.typed)) << c.typed << ": what was typed stays";
        // A child widget counts as visible only while its window is shown, so the check of the
        // message label depends on this.
        form.show();
        form.OKBtn()->click();
        // A refused OK leaves the dialog open with its initial result, which is not Accepted.
        EXPECT_EQ(form.result() == QDialog::Accepted, c.fits) << c.type << " " << c.typed;
        EXPECT_EQ(form.MessageLbl()->isVisible(), !c.fits) << c.typed;
        EXPECT_EQ(editor->property("problem").toString().isEmpty(), c.fits) << c.typed;
        if (!c.fits) {
            EXPECT_THAT(form.MessageLbl()->text().toStdString(), ::testing::StartsWith("value: ")) << c.typed;
            continue;
        }
        uint8_t field[8] = {};
        TSendTrsForm::StoreEditor(field, editor, c.type);
        // The fallback -1 matches none of the expected decimals, so a field that fails to decode
        // fails the test too.
        if (c.type[0] == 'd')
            EXPECT_EQ(DecimalToFloat(field).value_or(-1), c.value) << c.typed;
        else
            EXPECT_EQ(ReadInt(c.type, field), static_cast<int64_t>(c.value)) << c.typed;
    }
}

TEST_F(SendFormTest, ResendShowsTheShortestTextOfADecimal)
{
    // Trailing zeros the type would allow are dropped, yet one digit stays after the point: 247.5
    // in a d10.2 is not shown as 247.50, and 3 is shown as 3.0.
    for (const auto &[type, value, text] : {std::tuple{"d10.2", 247.5, "247.5"}, {"d10.5", 0.1, "0.1"},
                                            {"d10.3", -12.345, "-12.345"}, {"d10.2", 3.0, "3.0"}}) {
        uint8_t field[8] = {};
        ASSERT_EQ(WriteDecimal(type, field, value), MV_ERR_OK);
        EXPECT_EQ(DecimalToFloat(field).value_or(0), value) << text << ": exactly the value, not a neighbour";
        TSendTrsForm form;
        form.AddEditor("price", type, field, 8, 0);
        QString shown = static_cast<QAbstractSpinBox *>(form.Editors()[0])->text();
        // The editor uses the locale's decimal sign; replacing it lets the same expected texts
        // hold under any locale.
        shown.replace(QLocale().decimalPoint(), QStringLiteral("."));
        EXPECT_EQ(shown.toStdString(), text);
    }
}

TEST_F(SendFormTest, FieldsOfferTheirHintedAndLabelledValuesInAList)
{
    WorkFolder folder;
    TSendTrsForm form;
    build(form, nullptr);
    TValueLabels labels;
    form.EnableLabels(&labels, "AddOrder", TValueLabels::kFileName);
    EXPECT_EQ(form.ChoiceButton(1), nullptr) << "no list without values to offer";

    form.SetHintChoices(1, {{"1", "buy"}, {"-1", "sell"}});
    form.SetHintChoices(4, {{"1", ""}}); // a time field takes no value from a list
    EXPECT_EQ(form.ChoiceButton(4), nullptr);
    QToolButton *button = form.ChoiceButton(1);
    ASSERT_NE(button, nullptr);
    const auto editors = form.Editors();
    // QRect::right() is left + width - 1, so one is added to get the first pixel beyond the
    // editor.
    EXPECT_EQ(editors[1]->geometry().right() + 1, button->geometry().left()) << "the list sits beside its editor";
    std::vector<std::string> texts;
    for (QAction *action : button->menu()->actions())
        texts.push_back(action->text().toStdString());
    EXPECT_THAT(texts, ::testing::ElementsAre("buy  (1)", "sell  (-1)"));
    button->menu()->actions()[1]->trigger();
    EXPECT_EQ(qobject_cast<TInt64SpinEdit *>(editors[1])->Value(), -1);

    // A value the user labels once is offered from then on, also by a new
    // dialog that reads the labels' file.
    qobject_cast<QLineEdit *>(editors[0])->setText("XS12");
    // Labels the value the editor holds now, XS12, and also has to write the file, from which
    // `reloaded` is filled below.
    ASSERT_TRUE(form.LabelValue(0, "our bond"));
    ASSERT_NE(form.ChoiceButton(0), nullptr);
    EXPECT_EQ(form.ChoiceButton(0)->menu()->actions()[0]->text(), "our bond  (XS12)");
    TValueLabels reloaded;
    reloaded.Load(TValueLabels::kFileName);
    TSendTrsForm next;
    build(next, nullptr);
    next.EnableLabels(&reloaded, "AddOrder", TValueLabels::kFileName);
    ASSERT_NE(next.ChoiceButton(0), nullptr);
    // The new form's editor is still empty here, so XS12 can only come from the label read out of
    // the file.
    next.ChoiceButton(0)->menu()->actions()[0]->trigger();
    EXPECT_EQ(qobject_cast<QLineEdit *>(next.Editors()[0])->text(), "XS12");
}

TEST(TypeInWords, SaysWhatAFieldHolds)
{
    // Text length comes from the size less its terminating zero: 13 bytes give 12 characters, and
    // a bare "c" of 2 bytes gives 1. A decimal without a point has 0 places, and an unknown type
    // is named as it is.
    const struct {
        const char *type;
        uint32_t size;
        const char *words;
    } cases[] = {
        {"d16.5", 9, "decimal, 16 digits, 5 after the point"},
        {"d5", 3, "decimal, 5 digits, 0 after the point"},
        {"c12", 13, "text of up to 12 characters"},
        {"c", 2, "text of up to 1 character"},
        {"i4", 4, "whole number, 4 bytes"},
        {"u1", 1, "whole number of 0 or more, 1 byte"},
        {"t", 10, "date and time"},
        {"f", 8, "floating-point number"},
        {"x3", 3, "type x3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TypeInWords(c.type, c.size), c.words) << c.type;
}

TEST_F(SendFormTest, TooLongTextIsRefusedAndACorrectedFieldDropsItsMark)
{
    TSendTrsForm form;
    build(form, nullptr);
    form.show();
    auto *text = qobject_cast<QLineEdit *>(form.Editors()[0]);
    auto *i4 = form.Editors()[1];
    text->setText("ISIN1234567");
    i4->findChild<QLineEdit *>()->setText("12abc");
    // Both fields are wrong at this point, and a single OK must mark both, so that correcting one
    // still leaves the other's reason on display.
    form.OKBtn()->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(text->text(), "ISIN1234567") << "never cut";
    EXPECT_THAT(form.MessageLbl()->text().toStdString(),
                ::testing::HasSubstr("field c5: 11 characters; the field takes at most 5"));

    // The mark and the message follow the edit itself; no second OK is needed to clear them.
    text->setText("XS12");
    EXPECT_EQ(text->property("problem").toString(), "");
    EXPECT_EQ(text->styleSheet(), "") << "the red frame goes with the correction";
    EXPECT_THAT(form.MessageLbl()->text().toStdString(), ::testing::StartsWith("field i4: "))
        << "the other field's reason stays";
    i4->findChild<QLineEdit *>()->setText("12");
    EXPECT_FALSE(form.MessageLbl()->isVisible());
    form.OKBtn()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(SendFormTest, NewMessagesTimeIsTakenAtOkUnlessTheUserSetsOne)
{
    TSendTrsForm stamped, set;
    build(stamped, nullptr);
    build(set, nullptr);
    auto *stampedTime = qobject_cast<QTimeEdit *>(stamped.Editors()[5]);
    auto *setTime = qobject_cast<QTimeEdit *>(set.Editors()[5]);
    const QTime opened = stampedTime->time();
    setTime->setTime(QTime(1, 2, 3, 4));
    // Lets the clock move on by some milliseconds, otherwise the time taken at OK could equal the
    // time of opening.
    QTest::qWait(30);
    stamped.accept();
    set.accept();
    EXPECT_GT(stampedTime->time(), opened) << "the time of OK, not of opening";
    EXPECT_EQ(setTime->time(), QTime(1, 2, 3, 4));

    Row row{};
    // The parts run from year to millisecond, so the pickers must show 03:04:05.006 even after
    // accept().
    WriteTime("t", tpDate | tpTime, row.time, EncodeDateTime({2026, 1, 2, 3, 4, 5, 6}).value());
    TSendTrsForm resent;
    build(resent, &row);
    resent.accept();
    EXPECT_EQ(qobject_cast<QTimeEdit *>(resent.Editors()[5])->time(), QTime(3, 4, 5, 6)) << "a resend keeps its row's";
}

TEST_F(SendFormTest, ListFieldsStartAtAChoiceAndTicketsRecallTheLastValues)
{
    TSendTrsForm fresh;
    build(fresh, nullptr);
    fresh.SetHintChoices(1, {{"1", "buy"}, {"-1", "sell"}});
    // A new i4 editor starts at 0, which is not among the choices, so offering the list moves it
    // to the first one.
    EXPECT_EQ(TSendTrsForm::EditorValue(fresh.Editors()[1]), "1") << "not the invalid 0";

    Row row{};
    row.i4 = -1;
    // The row needs a valid time even though the test is about field 1: an all-zero one would make
    // AddEditor throw.
    WriteTime("t", tpDate | tpTime, row.time, EncodeDateTime({2026, 1, 2}).value());
    TSendTrsForm resend;
    build(resend, &row);
    resend.SetHintChoices(1, {{"1", "buy"}, {"-1", "sell"}});
    // -1 is the second choice, so a form that wrongly jumped to the first would show here.
    EXPECT_EQ(TSendTrsForm::EditorValue(resend.Editors()[1]), "-1");

    qobject_cast<QLineEdit *>(fresh.Editors()[0])->setText("XS12");
    TSendTrsForm::SetEditorValue(fresh.Editors()[1], "-1");
    const std::map<std::string, std::string> last = fresh.Values();
    EXPECT_EQ(last.count("field t"), 0u) << "times are taken anew";
    TSendTrsForm next;
    build(next, nullptr);
    // Recalled before the choices are offered, which is the order that could lose the value:
    // SetHintChoices must not replace the recalled -1 with "1".
    next.Recall(last);
    next.SetHintChoices(1, {{"1", "buy"}, {"-1", "sell"}});
    EXPECT_EQ(TSendTrsForm::EditorValue(next.Editors()[0]), "XS12");
    EXPECT_EQ(TSendTrsForm::EditorValue(next.Editors()[1]), "-1") << "the recalled value, not the first choice";
}
