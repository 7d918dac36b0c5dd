/*
 * Saves the tool's session to an INI file and restores it. Loading checks sizes, counts and shapes
 * as it goes, drops what does not fit and keeps the rest; it reports no error, and an absent file
 * simply gives an empty session. Saving clears the old content and writes everything anew. Both
 * directions must agree on the key names and encodings: captions as percent-encoded keys, plain
 * strings in the local 8-bit encoding, and filters as UTF-8 lines.
 */
#include "session.h"

#include "glintortable/filterbar.h"
#include "glintortable/savedstate.h"
#include "params/passwordparams.h"

#include <QFileInfo>
#include <QSettings>

#include <climits>

namespace glintor {
namespace {

// A session is written by Glintor and holds a few kilobytes; the bounds
// keep a damaged or hostile file from making it build or allocate more
// than any real session needs.
constexpr qint64 kLargestFile = 4 << 20;
// Both limits cut off the surplus and keep the first entries, rather than refusing the file.
constexpr int kMostObjects = 1000;
constexpr int kMostEntries = 1000;

QString text(const std::string &s)
{
    // Must mirror bytes() below: a different encoding on one side would change non-ASCII names
    // between saving and loading.
    return QString::fromLocal8Bit(s);
}

std::string bytes(const QVariant &v)
{
    return v.toString().toLocal8Bit().toStdString();
}

// A group of values by caption; captions may hold characters that keys
// cannot, so they are kept percent-encoded.
void readMap(QSettings &file, const QString &group, std::map<std::string, QByteArray> &out)
{
    file.beginGroup(group);
    // Lists only keys directly in this group. A caption with a bare slash would land in a subgroup
    // and be missed, which the encoding prevents: "A/B" is stored as "A%2FB".
    const QStringList keys = file.childKeys();
    for (qsizetype i = 0; i < keys.size() && i < kMostEntries; ++i)
        out[QByteArray::fromPercentEncoding(keys[i].toLatin1()).toStdString()] = file.value(keys[i]).toByteArray();
    file.endGroup();
}

void writeMap(QSettings &file, const QString &group, const std::map<std::string, QByteArray> &values)
{
    file.beginGroup(group);
    for (const auto &[caption, value] : values)
        file.setValue(QString::fromLatin1(QByteArray::fromStdString(caption).toPercentEncoding()), value);
    file.endGroup();
}

} // namespace

TSession LoadSession(const QString &path)
{
    TSession session;
    // Only a file (not a device or a pipe) of a session's size is read.
    const QFileInfo info(path);
    // A path that does not exist passes; QSettings then finds no values and each read below yields
    // its default. The limit is 4 MiB.
    if (info.exists() && (!info.isFile() || info.size() > kLargestFile))
        return session;
    QSettings file(path, QSettings::IniFormat);
    session.Geometry = file.value(QStringLiteral("window/geometry")).toByteArray();
    // A window state that does not pass its check is cleared, leaving the caller an empty array
    // instead of a damaged one.
    if (!GeometryFits(session.Geometry))
        session.Geometry.clear();
    session.Splitter = file.value(QStringLiteral("window/splitter")).toByteArray();
    if (!SplitterStateFits(session.Splitter))
        session.Splitter.clear();
    session.Connection = bytes(file.value(QStringLiteral("connection/url")));
    // The array's size is the file's word, not a count of what it holds.
    const int objects = std::min(file.beginReadArray(QStringLiteral("objects")), kMostObjects);
    for (int i = 0; i < objects; ++i) {
        // Selects the array entry that the three reads below refer to.
        file.setArrayIndex(i);
        TSessionObject object{bytes(file.value(QStringLiteral("url"))), bytes(file.value(QStringLiteral("open"))),
                              file.value(QStringLiteral("service")).toBool()};
        // Entries the file claims but does not hold read back with an empty URL and are dropped
        // here. A claimed size of 5000 with two real entries costs 1000 rounds and yields two
        // objects.
        if (!object.Url.empty())
            session.Objects.push_back(std::move(object));
    }
    file.endArray();
    const QStringList open = file.value(QStringLiteral("tables/open")).toStringList();
    for (qsizetype i = 0; i < open.size() && i < kMostEntries; ++i)
        session.OpenTables.push_back(open[i].toLocal8Bit().toStdString());
    readMap(file, QStringLiteral("columns"), session.Columns);
    readMap(file, QStringLiteral("windows"), session.Windows);
    readMap(file, QStringLiteral("statistics"), session.Statistics);
    // These values are window geometries, so they get the same check as the main window; a bad one
    // is dropped without touching the others.
    std::erase_if(session.Statistics, [](const auto &window) { return !GeometryFits(window.second); });
    std::map<std::string, QByteArray> instruments;
    readMap(file, QStringLiteral("book"), instruments);
    for (const auto &[stream, instrument] : instruments)
        session.BookInstruments[stream] = instrument.toStdString();
    std::map<std::string, QByteArray> caps;
    readMap(file, QStringLiteral("rowcaps"), caps);
    for (const auto &[table, rows] : caps) {
        bool ok = false;
        // What the window's own row limit dialog takes.
        const qulonglong value = rows.toULongLong(&ok);
        // Text that is not a whole number, such as "12x", clears ok and leaves the table without a
        // saved cap, as does a value above INT_MAX.
        if (ok && value <= INT_MAX)
            session.RowCaps[table] = static_cast<size_t>(value);
    }
    std::map<std::string, QByteArray> filters;
    readMap(file, QStringLiteral("filters"), filters);
    for (const auto &[table, lines] : filters) {
        // Skipping empty parts keeps blank lines from becoming blank filters.
        QStringList recent = QString::fromUtf8(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Keeps the first entries of the list when the file holds more than the filter bar does.
        recent = recent.mid(0, TFilterBar::kRecentFilters);
        session.RecentFilters[table] = recent;
    }
    return session;
}

bool SaveSession(const QString &path, const TSession &session)
{
    QSettings file(path, QSettings::IniFormat);
    // Without this, keys of tables or objects that are gone from the session would stay in the
    // file and come back at the next load.
    file.clear();
    file.setValue(QStringLiteral("window/geometry"), session.Geometry);
    file.setValue(QStringLiteral("window/splitter"), session.Splitter);
    // The address is written without its password, so a restored session needs the password from
    // elsewhere.
    file.setValue(QStringLiteral("connection/url"), text(WithoutPassword(session.Connection)));
    file.beginWriteArray(QStringLiteral("objects"), static_cast<int>(session.Objects.size()));
    for (int i = 0; i < static_cast<int>(session.Objects.size()); ++i) {
        const TSessionObject &object = session.Objects[static_cast<size_t>(i)];
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("url"), text(object.Url));
        file.setValue(QStringLiteral("open"), text(object.OpenParams));
        file.setValue(QStringLiteral("service"), object.IsService);
    }
    file.endArray();
    QStringList open;
    for (const std::string &caption : session.OpenTables)
        open.push_back(text(caption));
    // Stored as one list value, not a group, so the captions need no percent-encoding here.
    file.setValue(QStringLiteral("tables/open"), open);
    writeMap(file, QStringLiteral("columns"), session.Columns);
    writeMap(file, QStringLiteral("windows"), session.Windows);
    writeMap(file, QStringLiteral("statistics"), session.Statistics);
    std::map<std::string, QByteArray> instruments;
    for (const auto &[stream, instrument] : session.BookInstruments)
        instruments[stream] = QByteArray::fromStdString(instrument);
    writeMap(file, QStringLiteral("book"), instruments);
    std::map<std::string, QByteArray> caps;
    // Decimal text, which LoadSession parses back with toULongLong.
    for (const auto &[table, rows] : session.RowCaps)
        caps[table] = QByteArray::number(static_cast<qulonglong>(rows));
    writeMap(file, QStringLiteral("rowcaps"), caps);
    // A filter is one line: the line field never takes a line break.
    std::map<std::string, QByteArray> filters;
    // An empty list becomes an empty value, which loads as an empty list again.
    for (const auto &[table, recent] : session.RecentFilters)
        filters[table] = recent.join(QLatin1Char('\n')).toUtf8();
    writeMap(file, QStringLiteral("filters"), filters);
    // Writes to disk now. Otherwise the destructor would do it after the result was returned, and
    // a failed write would go unreported.
    file.sync();
    return file.status() == QSettings::NoError;
}

} // namespace glintor
