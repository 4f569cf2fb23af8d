#include "paint/Icons.h"

#include "paint/Fonts.h"

#include <QPainter>
#include <QStringList>

namespace paint {

namespace {

struct IconEntry {
    const char* symbol;
    const char* material;
    char16_t glyph;
};

// The one mapping from the design's symbol names to Material Icons.
constexpr IconEntry kIcons[] = {
    { "doc.on.doc", "content_copy", 0xe14d },
    { "checkmark", "check", 0xe5ca },
    { "xmark", "close", 0xe5cd },
    { "checkmark.circle.fill", "check_circle", 0xe86c },
    { "chevron.left", "chevron_left", 0xe5cb },
    { "sparkles", "auto_awesome", 0xe65f },
    { "arrow.down.circle.fill", "download_for_offline", 0xf000 },
    { "arrow.down.circle", "arrow_circle_down", 0xf181 },
    { "waveform", "graphic_eq", 0xe1b8 },
    { "dot.radiowaves.left.and.right", "sensors", 0xe51e },
    { "speaker.wave.2.fill", "volume_up", 0xe050 },
    { "speaker.wave.2", "volume_up", 0xe050 },
    { "speaker.slash", "volume_off", 0xe04f },
    { "clock.arrow.circlepath", "history", 0xe889 },
    { "bell.badge", "notifications_active", 0xe7f7 },
    { "arrow.triangle.2.circlepath", "autorenew", 0xe863 },
    { "gauge.high", "speed", 0xe9e4 },
    { "slider.horizontal.3", "tune", 0xe429 },
    { "arrow.up", "arrow_upward", 0xe5d8 },
    { "minus", "remove", 0xe15b },
    { "square", "crop_square", 0xe3c6 },
    { "play.fill", "play_arrow", 0xe037 },
    { "arrowshape.turn.up.left.fill", "reply", 0xe15e },
    { "arrow.clockwise", "refresh", 0xe5d5 },
    { "mic.fill", "mic", 0xe029 },
    { "play.circle", "play_circle_outline", 0xe039 },
    { "power", "power_settings_new", 0xe8ac },
};

const IconEntry* find(const QString& symbol)
{
    for (const IconEntry& entry : kIcons) {
        if (symbol == QLatin1String(entry.symbol))
            return &entry;
    }
    return nullptr;
}

} // namespace

QChar iconGlyph(const QString& symbol)
{
    const IconEntry* entry = find(symbol);
    return entry ? QChar(entry->glyph) : QChar();
}

QString iconMaterialName(const QString& symbol)
{
    const IconEntry* entry = find(symbol);
    return entry ? QString::fromLatin1(entry->material) : QString();
}

QStringList iconNames()
{
    QStringList names;
    for (const IconEntry& entry : kIcons)
        names.append(QString::fromLatin1(entry.symbol));
    return names;
}

void drawIcon(QPainter& painter, const QRectF& rect, const QString& symbol, qreal size, const QBrush& brush)
{
    const QChar glyph = iconGlyph(symbol);
    if (glyph.isNull())
        return;
    painter.save();
    painter.setFont(iconFont(size));
    painter.setPen(QPen(brush, 0));
    painter.drawText(rect, Qt::AlignCenter, QString(glyph));
    painter.restore();
}

} // namespace paint
