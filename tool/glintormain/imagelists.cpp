#include "imagelists.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace glintor {
namespace {

// Drawn on each request (QPixmaps must not outlive the application).
// Every picture is a coloured badge with a short glyph; index-specific
// colours keep the kinds of tree nodes apart at a glance.
struct Badge {
    QColor colour;
    const char *glyph;
};

constexpr std::array<Badge, tiCount> kTreeBadges = {{
    {QColor(128, 128, 128), "?"},  // 0 spare
    {QColor(30, 110, 200), "S"},   // 1 stream
    {QColor(40, 150, 70), "T"},    // 2 stream table, Open table
    {QColor(150, 90, 30), "#"},    // 3 message id
    {QColor(128, 128, 128), "?"},  // 4 spare
    {QColor(128, 128, 128), "?"},  // 5 spare
    {QColor(200, 120, 20), "Q"},   // 6 request table
    {QColor(110, 60, 170), "R"},   // 7 reply table
    {QColor(128, 128, 128), "?"},  // 8 spare
    {QColor(90, 90, 90), "f"},     // 9 field
    {QColor(170, 150, 20), "h"},   // 10 hints
    {QColor(128, 128, 128), "?"},  // 11 spare
    {QColor(128, 128, 128), "?"},  // 12 spare
    {QColor(190, 40, 40), "V"},    // 13 service
    {QColor(128, 128, 128), "?"},  // 14 spare
    {QColor(20, 140, 160), ">"},   // 15 send
    {QColor(128, 128, 128), "?"},  // 16 spare
    {QColor(128, 128, 128), "?"},  // 17 spare
    {QColor(128, 128, 128), "?"},  // 18 spare
    {QColor(128, 128, 128), "?"},  // 19 spare
    {QColor(40, 150, 150), "M"},   // 20 service table
    {QColor(60, 60, 160), "I"},    // 21 indexes
    {QColor(60, 120, 60), "+"},    // 22 ascending
    {QColor(160, 60, 60), "-"},    // 23 descending
}};

constexpr std::array<Badge, bcCount> kCommandBadges = {{
    {QColor(40, 150, 70), "+"},  // 0 connect
    {QColor(190, 40, 40), "x"},  // 1 disconnect
    {QColor(190, 40, 40), "V"},  // 2 add service
    {QColor(20, 140, 160), ">"}, // 3 send
    {QColor(40, 150, 70), "T"},  // 4 open table
    {QColor(30, 110, 200), "S"}, // 5 add stream
    {QColor(110, 110, 110), "-"} // 6 delete
}};

QPixmap drawBadge(const Badge &badge, QSize size, bool grey)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = badge.colour;
    if (grey) {
        const int level = qGray(fill.rgb()) / 2 + 110;
        fill = QColor(level, level, level);
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 3, 3);
    painter.fillPath(path, fill);
    painter.setPen(fill.darker(140));
    painter.drawPath(path);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size.height() * 2 / 3);
    painter.setFont(font);
    painter.setPen(grey ? QColor(235, 235, 235) : Qt::white);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::fromLatin1(badge.glyph));
    return pixmap;
}

} // namespace

QIcon TreeImages(int index)
{
    if (index < 0 || index >= tiCount)
        return {};
    return QIcon(drawBadge(kTreeBadges[index], QSize(16, 16), false));
}

QIcon StateImage(int index, TObjectPhase phase)
{
    if (index < 0 || index >= tiCount)
        return {};
    QColor dot;
    switch (phase) {
    case TObjectPhase::Connecting: dot = QColor(170, 170, 170); break;
    case TObjectPhase::Snapshot: dot = QColor(240, 170, 0); break;
    case TObjectPhase::Online: dot = QColor(30, 190, 60); break;
    case TObjectPhase::Closed: dot = QColor(60, 60, 60); break;
    case TObjectPhase::Error: dot = QColor(230, 30, 30); break;
    case TObjectPhase::Disconnected: dot = QColor(150, 90, 200); break;
    }
    QPixmap pixmap = drawBadge(kTreeBadges[index], QSize(16, 16), false);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    return QIcon(pixmap);
}

QIcon BigCmd(int index)
{
    if (index < 0 || index >= bcCount)
        return {};
    QIcon icon(drawBadge(kCommandBadges[index], QSize(22, 20), false));
    icon.addPixmap(drawBadge(kCommandBadges[index], QSize(22, 20), true), QIcon::Disabled);
    return icon;
}

} // namespace glintor
