// What comes back at the next start: the main window's geometry and
// splitter, the connection with its streams and services (each reopens
// with a full snapshot: rows are not kept on disk), the table windows that
// were open, the columns of every table, the size and place of every window
// and the instrument each order book showed.  Kept in "glintor_session.ini"
// of the current folder, beside the history files, or in a file the user
// names.  A connection password is never written.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

namespace glintor {

struct TSessionObject {
    std::string Url;
    std::string OpenParams;
    bool IsService = false;
};

struct TSession {
    QByteArray Geometry;
    QByteArray Splitter;
    std::string Connection;
    std::vector<TSessionObject> Objects;
    // Captions ("SOURCE.table") of the table windows that were shown.
    std::vector<std::string> OpenTables;
    // Header state (widths, order, hidden columns) by "SOURCE.table".
    std::map<std::string, QByteArray> Columns;
    // Window layouts (size, place, panes) of the table windows by
    // "SOURCE.table", and of the statistics windows by the stream's name.
    std::map<std::string, QByteArray> Windows;
    std::map<std::string, QByteArray> Statistics;
    // The instrument each order book showed, by the stream's name.
    std::map<std::string, std::string> BookInstruments;
    // Row limits of logs set other than the default, by "SOURCE.table".
    std::map<std::string, size_t> RowCaps;
    // The filters applied last in each table, newest first.
    std::map<std::string, QStringList> RecentFilters;
};

inline constexpr const char *kSessionFile = "glintor_session.ini";

// An empty session when the file does not exist or holds none, or is not a
// file of a session's size.  Read as untrusted input: counts, sizes, row
// limits and window states beyond those of a real session are left out.
TSession LoadSession(const QString &path);
// False when the file cannot be written.
bool SaveSession(const QString &path, const TSession &session);

} // namespace glintor
