#include "savedstate.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace glintor {
namespace {

// The marks Qt's states begin with.
constexpr quint32 kGeometryMagic = 0x1D9D0CB;
constexpr qint32 kSplitterMarker = 0xff;
constexpr qint32 kHeaderMarker = 0xff;

// Skips a list of `n` entries of `entrySize` bytes, after its count; false
// when the count is beyond bounds or the entries are not all there.
bool skipList(QDataStream &in, quint32 entrySize)
{
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || n > kMostSections)
        return false;
    const qint64 bytes = static_cast<qint64>(n) * entrySize;
    return in.skipRawData(bytes) == bytes;
}

bool skipBits(QDataStream &in)
{
    quint32 bits = 0;
    in >> bits;
    if (in.status() != QDataStream::Ok || bits > kMostSections)
        return false;
    const qint64 bytes = (bits + 7) / 8;
    return in.skipRawData(bytes) == bytes;
}

QSize desktopSize()
{
    // Without a screen (no window system yet) the largest one made today.
    constexpr int kFallback = 16384;
    const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    return screen ? screen->virtualGeometry().size() : QSize(kFallback, kFallback);
}

} // namespace

bool GeometryFits(const QByteArray &state)
{
    QDataStream in(state);
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame, normal;
    in >> magic >> major >> minor >> frame >> normal;
    if (magic != kGeometryMagic)
        return true;
    if (in.status() != QDataStream::Ok)
        return false;
    const QSize desktop = desktopSize();
    for (const QRect &r : {frame, normal})
        if (r.width() < 0 || r.height() < 0 || r.width() > desktop.width() || r.height() > desktop.height())
            return false;
    return true;
}

bool SplitterStateFits(const QByteArray &state)
{
    QDataStream in(state);
    qint32 marker = 0, version = 0;
    in >> marker >> version;
    if (marker != kSplitterMarker)
        return true;
    return skipList(in, sizeof(qint32));
}

bool HeaderStateFits(const QByteArray &state)
{
    QDataStream in(state);
    qint32 marker = 0, version = 0, orientation = 0, sortOrder = 0, sortSection = 0;
    bool sortShown = false;
    in >> marker >> version;
    if (marker != kHeaderMarker)
        return true;
    in >> orientation >> sortOrder >> sortSection >> sortShown;
    // Visual and logical indices, hidden sections, sizes of the hidden.
    if (!skipList(in, sizeof(qint32)) || !skipList(in, sizeof(qint32)) || !skipBits(in) ||
        !skipList(in, 2 * sizeof(qint32)))
        return false;
    // Length and count, five switches, six numbers, then the sections:
    // size, resize mode and a count each.
    constexpr qint64 kFixed = 2 * sizeof(qint32) + 5 + 6 * sizeof(qint32);
    if (in.skipRawData(kFixed) != kFixed)
        return false;
    return skipList(in, 3 * sizeof(qint32));
}

} // namespace glintor
