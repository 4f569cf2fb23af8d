/*
 * Runs the six-card clock and its French date line. setDate turns the moment into six characters
 * and hands one to each FlipUnit. The unit decides whether that starts a flip, and only the
 * changed cards' areas are marked for repaint. frame() then asks FrameTicker for a callback on
 * every display frame while any unit still animates, and repaints those cards. paintEvent draws
 * only the cards, colons and date line that meet the dirty region. Units flip only after showEvent
 * has made them appear, so values set before the clock is shown arrive without a flip.
 */
#include "Tellwick/spend/FlipClock.h"

#include "paint/Brand.h"
#include "Tellwick/spend/Colon.h"
#include "paint/Fonts.h"
#include "paint/FrameTicker.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tellwick {

namespace {

// Gap between the card row and the date line, and the letter spacing of the date line, both in
// points; dateLineRect subtracts the same tracking.
constexpr qreal kRowGap = 8;
constexpr qreal kTracking = 3;

QFont dateFont(qreal card)
{
    // Never below 11 pt: a card of 62 gives 9.92, so 11 is used; a card of 80 gives 12.8.
    // dateFontSize repeats this formula and must stay in step with it.
    QFont font = paint::uiFont(std::max(0.16 * card, 11.0), paint::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

} // namespace

FlipClock::FlipClock(QWidget* parent)
    : QWidget(parent)
{
    // Clicks pass through to whatever lies beneath; the size follows sizeHint only.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString FlipClock::digitsFor(const QDateTime& date)
{
    const QTime time = date.time();
    // An invalid time yields "000000".
    return QString::asprintf("%02d%02d%02d", time.isValid() ? time.hour() : 0, time.isValid() ? time.minute() : 0,
                             time.isValid() ? time.second() : 0);
}

QString FlipClock::dateLineFor(const QDate& date)
{
    // Built once, and French whatever the system locale.
    static const QLocale french(QLocale::French, QLocale::France);
    return french.toString(date, QStringLiteral("dddd d MMMM yyyy")).toUpper();
}

QString FlipClock::digits() const
{
    QString text;
    // These are the target values, which can run ahead of the digit still printed mid-flip.
    for (const FlipUnit& unit : m_units)
        text += unit.value();
    return text;
}

QString FlipClock::dateLine() const
{
    return m_dateText;
}

qreal FlipClock::dateFontSize() const
{
    return std::max(0.16 * m_card, 11.0);
}

void FlipClock::setCard(qreal card)
{
    if (qFuzzyCompare(card, m_card))
        return;
    m_card = card;
    updateGeometry();
    update();
}

void FlipClock::setDate(const QDateTime& date)
{
    // Kept so that only a changed date line repaints its strip.
    const QString before = m_dateText;
    // The date is spelt out again only when the day changes, not every second.
    if (date.date() != m_date.date() || m_dateText.isEmpty())
        m_dateText = dateLineFor(date.date());
    m_date = date;
    const QString next = digitsFor(date);
    for (int i = 0; i < 6; ++i) {
        FlipUnit& unit = m_units[size_t(i)];
        const QChar was = unit.value();
        // The unit ignores an unchanged character and, before it appears, takes a new one without
        // a flip or a tick.
        unit.setValue(next[i], m_tick);
        if (unit.value() != was)
            update(repaintRect(i).toAlignedRect());
    }
    if (m_dateText != before)
        update(QRect(0, int(1.42 * m_card), width(), height()));
    // Builds "HH:MM:SS" from the six characters and sets it only when it differs.
    const QString name = next.left(2) + QLatin1Char(':') + next.mid(2, 2) + QLatin1Char(':') + next.right(2);
    if (name != accessibleName())
        setAccessibleName(name);
    // Starts the frame loop if any unit began to flip.
    frame();
}

qreal FlipClock::rowWidth() const
{
    // Six cards, two colons and seven spacings of 0.12 × card between those eight items; a card of
    // 62 gives 372 + 37.2 + 52.08 = 461.28.
    return 6 * m_card + 2 * Colon::width(m_card) + 7 * 0.12 * m_card;
}

QSize FlipClock::sizeHint() const
{
    const QFontMetricsF metrics(dateFont(m_card));
    // Measured on one fixed date's line, so the hint does not follow the current date.
    const qreal width = std::max(rowWidth(), metrics.horizontalAdvance(dateLineFor(QDate(2025, 9, 30))));
    return { int(std::ceil(width)), int(std::ceil(1.42 * m_card + kRowGap + metrics.height())) };
}

QRectF FlipClock::cardRect(int index) const
{
    const qreal spacing = 0.12 * m_card;
    // The row is centred; with card 62 the spacing is 7.44, so card 2 starts 2 × 69.44 + 18.6 +
    // 7.44 = 164.92 past the row's left edge.
    qreal x = (width() - rowWidth()) / 2;
    for (int i = 0; i < index; ++i) {
        x += m_card + spacing;
        if (i == 1 || i == 3)
            x += Colon::width(m_card) + spacing;
    }
    return { x, 0, m_card, 1.42 * m_card };
}

QRectF FlipClock::repaintRect(int index) const
{
    // A folding card reaches beyond its rect in perspective, and its shadow
    // lies around it.
    const QRectF card = cardRect(index);
    // 30% of the width on each side for the perspective spread, 12 above and 16 below for the
    // shadow.
    return card.adjusted(-0.3 * card.width(), -12, 0.3 * card.width(), 16);
}

double FlipClock::angle(int index)
{
    // Not const: angleAt also applies any swaps that are due.
    return m_units[size_t(index)].angleAt(paint::AnimationClock::now());
}

void FlipClock::showEvent(QShowEvent*)
{
    for (FlipUnit& unit : m_units)
        unit.appear();
}

void FlipClock::frame()
{
    // One timestamp for all six units, so they stay in step within a frame.
    const double now = paint::AnimationClock::now();
    bool running = false;
    for (int i = 0; i < 6; ++i) {
        if (m_units[size_t(i)].animating(now)) {
            running = true;
            update(repaintRect(i).toAlignedRect());
        }
    }
    if (running)
        paint::FrameTicker::shared().requestCallback(this, [this] { frame(); });
}

void FlipClock::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double now = paint::AnimationClock::now();
    const qreal dpr = devicePixelRatioF();
    // A flip repaints little more than its own card, sixty times a second:
    // what lies outside the area asked for is not drawn at all (laying out
    // the date line alone cost more than the folding card).
    const QRegion& area = event->region();
    for (int i = 0; i < 6; ++i) {
        const QRectF card = cardRect(i);
        if (!area.intersects(repaintRect(i).toAlignedRect()))
            continue;
        FlipUnit& unit = m_units[size_t(i)];
        // angleAt runs first because it may swap the digit; reading digit() before it could show
        // the old digit after the swap moment.
        const double angle = unit.angleAt(now);
        m_faces.paint(painter, card, unit.digit(), angle, dpr);
    }
    // A colon follows cards 1 and 3, one spacing after the card's right edge.
    for (int after : { 1, 3 }) {
        const QRectF left = cardRect(after);
        const qreal spacing = 0.12 * m_card;
        const QRectF colon(left.right() + spacing, 0, Colon::width(m_card), left.height());
        if (area.intersects(colon.toAlignedRect()))
            Colon::paint(painter, colon, m_card);
    }
    const QRectF line = dateLineRect();
    // dateLineRect also refreshes m_line, whose text is drawn below.
    if (!area.intersects(line.toAlignedRect()))
        return;
    const QFont font = dateFont(m_card);
    painter.setFont(font);
    painter.setPen(Brand::grey(0.5));
    painter.drawText(QPointF(line.left(), line.top() + QFontMetricsF(font).ascent()), m_line.text);
}

QRectF FlipClock::dateLineRect()
{
    // Measured once per text and size: a flip's frames only ask where it is.
    const QString text = dateLine();
    // Measured again only when the text or the card size changes.
    if (text != m_line.text || !qFuzzyCompare(m_card, m_line.card)) {
        const QFontMetricsF metrics(dateFont(m_card));
        m_line.text = text;
        m_line.card = m_card;
        // Tracking adds space after every letter, the last one too: centre the ink.
        m_line.width = metrics.horizontalAdvance(text) - kTracking;
        m_line.height = metrics.height();
    }
    return { (width() - m_line.width) / 2, 1.42 * m_card + kRowGap, m_line.width, m_line.height };
}

} // namespace tellwick
