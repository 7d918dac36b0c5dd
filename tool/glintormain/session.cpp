#include "session.h"

#include "params/passwordparams.h"

#include <QSettings>

namespace glintor {
namespace {

QString text(const std::string &s)
{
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
    for (const QString &key : file.childKeys())
        out[QByteArray::fromPercentEncoding(key.toLatin1()).toStdString()] = file.value(key).toByteArray();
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
    QSettings file(path, QSettings::IniFormat);
    TSession session;
    session.Geometry = file.value(QStringLiteral("window/geometry")).toByteArray();
    session.Splitter = file.value(QStringLiteral("window/splitter")).toByteArray();
    session.Connection = bytes(file.value(QStringLiteral("connection/url")));
    const int objects = file.beginReadArray(QStringLiteral("objects"));
    for (int i = 0; i < objects; ++i) {
        file.setArrayIndex(i);
        session.Objects.push_back({bytes(file.value(QStringLiteral("url"))),
                                   bytes(file.value(QStringLiteral("open"))),
                                   file.value(QStringLiteral("service")).toBool()});
    }
    file.endArray();
    for (const QString &caption : file.value(QStringLiteral("tables/open")).toStringList())
        session.OpenTables.push_back(caption.toLocal8Bit().toStdString());
    readMap(file, QStringLiteral("columns"), session.Columns);
    readMap(file, QStringLiteral("windows"), session.Windows);
    readMap(file, QStringLiteral("statistics"), session.Statistics);
    std::map<std::string, QByteArray> instruments;
    readMap(file, QStringLiteral("book"), instruments);
    for (const auto &[stream, instrument] : instruments)
        session.BookInstruments[stream] = instrument.toStdString();
    std::map<std::string, QByteArray> caps;
    readMap(file, QStringLiteral("rowcaps"), caps);
    for (const auto &[table, rows] : caps) {
        bool ok = false;
        const qulonglong value = rows.toULongLong(&ok);
        if (ok)
            session.RowCaps[table] = static_cast<size_t>(value);
    }
    std::map<std::string, QByteArray> filters;
    readMap(file, QStringLiteral("filters"), filters);
    for (const auto &[table, lines] : filters)
        session.RecentFilters[table] = QString::fromUtf8(lines).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return session;
}

bool SaveSession(const QString &path, const TSession &session)
{
    QSettings file(path, QSettings::IniFormat);
    file.clear();
    file.setValue(QStringLiteral("window/geometry"), session.Geometry);
    file.setValue(QStringLiteral("window/splitter"), session.Splitter);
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
    file.setValue(QStringLiteral("tables/open"), open);
    writeMap(file, QStringLiteral("columns"), session.Columns);
    writeMap(file, QStringLiteral("windows"), session.Windows);
    writeMap(file, QStringLiteral("statistics"), session.Statistics);
    std::map<std::string, QByteArray> instruments;
    for (const auto &[stream, instrument] : session.BookInstruments)
        instruments[stream] = QByteArray::fromStdString(instrument);
    writeMap(file, QStringLiteral("book"), instruments);
    std::map<std::string, QByteArray> caps;
    for (const auto &[table, rows] : session.RowCaps)
        caps[table] = QByteArray::number(static_cast<qulonglong>(rows));
    writeMap(file, QStringLiteral("rowcaps"), caps);
    // A filter is one line: the line field never takes a line break.
    std::map<std::string, QByteArray> filters;
    for (const auto &[table, recent] : session.RecentFilters)
        filters[table] = recent.join(QLatin1Char('\n')).toUtf8();
    writeMap(file, QStringLiteral("filters"), filters);
    file.sync();
    return file.status() == QSettings::NoError;
}

} // namespace glintor
