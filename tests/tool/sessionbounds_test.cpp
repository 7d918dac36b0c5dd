// A session file is read as untrusted input: values a real session never
// holds (huge or negative counts and sizes, forged window states, a file
// that is not a session) are left out instead of growing Glintor.
#include "guitest.h"
#include "tablefixture.h"

#include "glintormain/session.h"
#include "glintortable/filterbar.h"
#include "glintortable/savedstate.h"
#include "glintortable/tableform.h"

#include <QDataStream>
#include <QFile>
#include <QHeaderView>
#include <QIODevice>
#include <QRect>
#include <QSettings>
#include <QSplitter>
#include <QTableView>

#include <gmock/gmock.h>

#include <fstream>
#include <functional>

using namespace glintor;
using namespace glintor::testing;

namespace {

// A window geometry as Qt writes it, with both rectangles of `size`.
QByteArray geometryOf(QSize size)
{
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    // QRect stores corners, so a negative size survives: width -5 from x = 10 gives a right edge
    // of 4, and 4 - 10 + 1 is -5 again on reading.
    const QRect r(QPoint(10, 10), size);
    // The casts fix the width of each value in the stream. A plain int in place of a quint16 or
    // quint8 would shift everything after it, and the state would be refused for its form instead
    // of its size.
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << r << r << qint32(0) << quint8(0) << quint8(0)
        << qint32(800) << r;
    return state;
}

// `state` with the 32-bit count at `offset` made four billion.
QByteArray withForgedCount(QByteArray state, qsizetype offset)
{
    // With all four bytes at 0xff the count reads 4294967295 in either byte order. The state is
    // passed by value, so the caller's copy stays genuine; offset + 3 must lie inside it.
    for (qsizetype i = 0; i < 4; ++i)
        state[offset + i] = char(0xff);
    return state;
}

// Takes a genuine state from a live splitter with two panes, so that a test can spoil one count
// and leave the rest valid. The splitter owns both widgets and deletes them; an application object
// must exist when this is called.
QByteArray splitterState()
{
    QSplitter splitter;
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    return splitter.saveState();
}

// Where the counts of the states' first lists lie: after two marks in a
// splitter's; after the marks, three numbers and a switch in a header's.
constexpr qsizetype kSplitterSizesCount = 8;
// The marks and numbers take 4 bytes each and the switch one: two marks make 8, and three numbers
// and the switch bring it to 8 + 12 + 1 = 21.
constexpr qsizetype kHeaderIndicesCount = 21;

// Gives each test an application object and a work folder. AppFirst is declared first and so is
// built before, and destroyed after, everything else in the fixture; the tests create widgets,
// which Qt allows only while an application exists.
class SessionBoundsTest : public ::testing::Test {
protected:
    AppFirst appFirst;
    WorkFolder folder;
};

} // namespace

TEST_F(SessionBoundsTest, ValuesBeyondARealSessionAreLeftOut)
{
    // Each case writes raw keys into a settings file and checks what LoadSession makes of them. An
    // ASSERT inside a check leaves just that lambda, so the cases after it still run.
    struct Case {
        const char *what;
        std::function<void(QSettings &)> write;
        std::function<void(const TSession &)> check;
    } cases[] = {
        {"an array size of 2^31 - 1",
         [](QSettings &f) {
             // QSettings numbers array entries from 1 and keeps their count under "size". One real
             // entry stands under a count of 2147483647, so loading has to end at the first
             // missing entry and still keep the real one.
             f.setValue("objects/1/url", "w6repl://S");
             f.setValue("objects/size", 2147483647);
         },
         [](const TSession &s) {
             ASSERT_EQ(s.Objects.size(), 1u);
             EXPECT_EQ(s.Objects[0].Url, "w6repl://S");
         }},
        {"a negative array size", [](QSettings &f) { f.setValue("objects/size", -5); },
         [](const TSession &s) { EXPECT_TRUE(s.Objects.empty()); }},
        {"row limits beyond what the window takes, negative and not numbers",
         [](QSettings &f) {
             // 2^64 - 1 fits a 64-bit size_t, and 2147483648 is one more than a signed 32-bit int
             // holds; both must go. "12abc" must not be read as 12, while 0 is a valid limit and
             // stays.
             f.setValue("rowcaps/S.huge", "18446744073709551615");
             f.setValue("rowcaps/S.big", "2147483648");
             f.setValue("rowcaps/S.negative", "-1");
             f.setValue("rowcaps/S.junk", "12abc");
             f.setValue("rowcaps/S.log", "5000");
             f.setValue("rowcaps/S.none", "0");
         },
         [](const TSession &s) {
             EXPECT_EQ(s.RowCaps, (std::map<std::string, size_t>{{"S.log", 5000}, {"S.none", 0}}));
         }},
        {"a window larger than the screens, and one of negative size",
         [](QSettings &f) {
             // One side out of range is enough: 100000 by 300 is dropped although its height is
             // fine. The good geometry next to it comes back byte for byte, so one bad entry does
             // not cost the others.
             f.setValue("window/geometry", geometryOf(QSize(16777215, 16777215)));
             f.setValue("statistics/huge", geometryOf(QSize(100000, 300)));
             f.setValue("statistics/negative", geometryOf(QSize(-5, 300)));
             f.setValue("statistics/fine", geometryOf(QSize(400, 300)));
         },
         [](const TSession &s) {
             EXPECT_TRUE(s.Geometry.isEmpty());
             EXPECT_EQ(s.Statistics, (std::map<std::string, QByteArray>{{"fine", geometryOf(QSize(400, 300))}}));
         }},
        {"a splitter of four billion panes",
         [](QSettings &f) { f.setValue("window/splitter", withForgedCount(splitterState(), kSplitterSizesCount)); },
         [](const TSession &s) { EXPECT_TRUE(s.Splitter.isEmpty()); }},
        {"more recent filters than a table keeps",
         [](QSettings &f) {
             QStringList many;
             for (int i = 0; i < 5000; ++i)
                 many << QStringLiteral("qty > %1").arg(i);
             f.setValue("filters/S.log", many.join('\n').toUtf8());
         },
         [](const TSession &s) {
             ASSERT_EQ(s.RecentFilters.count("S.log"), 1u);
             EXPECT_EQ(s.RecentFilters.at("S.log").size(), TFilterBar::kRecentFilters);
         }},
        {"thousands of open tables and column states",
         [](QSettings &f) {
             QStringList open;
             // 50000 open tables and 5000 column states are written; each list may return at most
             // 1000 entries.
             for (int i = 0; i < 50000; ++i) {
                 open << QStringLiteral("S.t%1").arg(i);
                 if (i < 5000)
                     f.setValue(QStringLiteral("columns/S.t%1").arg(i), QByteArray("x"));
             }
             f.setValue("tables/open", open);
         },
         [](const TSession &s) {
             EXPECT_LE(s.OpenTables.size(), 1000u);
             EXPECT_LE(s.Columns.size(), 1000u);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // QSettings adds to a file that exists, so keys of the case before would leak into this
        // one without the removal.
        QFile::remove("s.ini");
        {
            // The inner block matters: the destructor of QSettings writes pending changes to disk,
            // and the session is loaded right after it.
            QSettings file("s.ini", QSettings::IniFormat);
            c.write(file);
        }
        c.check(LoadSession("s.ini"));
    }
}

TEST_F(SessionBoundsTest, AFileThatIsNoSessionGivesAnEmptyOne)
{
    {
        std::ofstream big("big.ini");
        // 5 << 20 is 5242880 characters. The URL stands ahead of them, so an empty connection
        // shows that the whole file was refused and not merely cut short.
        big << "[connection]\nurl=w6tcp://127.0.0.1:1\n[tables]\nopen=" << std::string(5 << 20, 'a') << "\n";
    }
    EXPECT_TRUE(LoadSession("big.ini").Connection.empty()) << "larger than any session";
    // Reading this device to its end would never finish, so it has to be turned down before its
    // content is read.
    EXPECT_TRUE(LoadSession("/dev/zero").Connection.empty()) << "not a file";
}

TEST_F(SessionBoundsTest, ATableRefusesForgedColumnsAndLayoutsAndBoundsWidths)
{
    TTableForm reference;
    reference.Configure(layout(KeyKind::ById));
    reference.LV()->horizontalHeader()->resizeSection(2, 90);
    const QByteArray columns = reference.ColumnState();
    // The genuine state must pass first; otherwise the refusal below would prove nothing about the
    // changed count.
    ASSERT_TRUE(HeaderStateFits(columns));

    TTableForm table;
    table.Configure(layout(KeyKind::ById));
    const int width = table.LV()->columnWidth(2);
    table.RestoreColumns(withForgedCount(columns, kHeaderIndicesCount));
    EXPECT_EQ(table.LV()->columnWidth(2), width) << "a forged state is not applied";

    // An excessive width is treated differently from a broken state: the state is applied, and the
    // width is cut to kWidestColumn.
    reference.LV()->horizontalHeader()->resizeSection(2, 1'000'000);
    table.RestoreColumns(reference.ColumnState());
    EXPECT_EQ(table.LV()->columnWidth(2), kWidestColumn);

    reference.setGeometry(20, 30, 400, 300);
    const QByteArray layoutState = reference.WindowLayout();
    ASSERT_TRUE(table.RestoreWindowLayout(layoutState));
    // The window layout holds the geometry and two splitter states after
    // its mark; each is written with its length first.
    QByteArray forged;
    {
        // The layout is taken apart and written again with one part exchanged. Each part gets a
        // fresh length on writing, so the outer form stays valid and the refusal must come from
        // the part's own content.
        QDataStream in(layoutState);
        quint32 magic = 0;
        QByteArray geometry, side, rows;
        bool details = false;
        in >> magic >> geometry >> side >> rows >> details;
        QDataStream out(&forged, QIODevice::WriteOnly);
        out << magic << geometryOf(QSize(16777215, 16777215)) << side << rows << details;
        TTableForm other;
        other.Configure(layout(KeyKind::ById));
        EXPECT_FALSE(other.RestoreWindowLayout(forged)) << "a window larger than the screens";
        forged.clear();
        QDataStream again(&forged, QIODevice::WriteOnly);
        // The genuine geometry is back in this one, so the splitter count alone is at fault.
        again << magic << geometry << withForgedCount(side, kSplitterSizesCount) << rows << details;
        EXPECT_FALSE(other.RestoreWindowLayout(forged)) << "a splitter of four billion panes";
        // A refused layout must not leave the window marked as placed.
        EXPECT_FALSE(other.Placed());
    }
}
