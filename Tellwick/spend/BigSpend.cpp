#include "Tellwick/spend/BigSpend.h"

#include "paint/Animation.h"
#include "paint/Brand.h"
#include "Tellwick/spend/SpendFmt.h"
#include "paint/EqualDigits.h"
#include "paint/Fonts.h"
#include "paint/FrameTicker.h"
#include "paint/Icons.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tellwick {

namespace {

const QString kCaption = QStringLiteral("REAL CLAUDE API SPEND · THIS MONTH");
const QString kIdle = QStringLiteral("idle · no agents, no spend");

QFont captionFont()
{
    QFont font = paint::uiFont(13, paint::Semibold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return font;
}

QFont badgeFont(bool active)
{
    return active ? paint::uiFont(16, paint::Semibold) : paint::uiFont(15, paint::Medium);
}

constexpr qreal kBadgePadH = 16;
constexpr qreal kBadgePadV = 8;
constexpr qreal kArrow = 12;

} // namespace

BigSpend::BigSpend(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_dollars.jumpTo(SpendFmt::dollars(0));
}

QFont BigSpend::dollarFont() const { return paint::uiFont(0.62 * m_fontSize, paint::Bold); }
QFont BigSpend::dollarsFont() const { return paint::uiFont(m_fontSize, paint::Bold); }
QFont BigSpend::centsFont() const { return paint::uiFont(0.42 * m_fontSize, paint::Semibold); }

void BigSpend::setSnapshot(const std::optional<SpendSnapshot>& snapshot, bool active)
{
    const double month = snapshot ? snapshot->month : 0;
    const QString before = m_dollars.text();
    const QString centsBefore = m_cents;
    const QString badgeBefore = badgeText();
    const bool activeBefore = m_active;
    // The first figure is shown as it is: a screen built again (back from the
    // console tab) shows the month at once, and only a change rolls.
    if (snapshot && m_hasFigure)
        m_dollars.setText(SpendFmt::dollars(month));
    else
        m_dollars.jumpTo(SpendFmt::dollars(month));
    m_hasFigure = snapshot.has_value();
    m_cents = SpendFmt::cents(month);
    m_rate = snapshot ? snapshot->live.ratePerMin : 0;
    m_active = active;
    const bool figureChanged = m_dollars.text() != before || m_cents != centsBefore;
    const bool badgeChanged = badgeText() != badgeBefore || m_active != activeBefore;
    if (figureChanged)
        setAccessibleName(QStringLiteral("$") + m_dollars.text() + QLatin1Char('.') + m_cents);
    if (m_dollars.text().size() != before.size()) {
        updateGeometry();
        update();
        return;
    }
    // A reading every 2.5 s mostly moves the rate, now and then the figure:
    // only the line that changed is drawn again.
    if (figureChanged)
        update(figureArea());
    if (badgeChanged)
        update(badgeArea());
}

QRect BigSpend::figureArea() const
{
    const qreal top = QFontMetricsF(captionFont()).height() + kSpacing;
    return QRectF(0, top, width(), QFontMetricsF(dollarsFont()).height()).toAlignedRect();
}

QRect BigSpend::badgeArea() const
{
    const qreal top = QFontMetricsF(captionFont()).height() + kSpacing + QFontMetricsF(dollarsFont()).height() + kSpacing;
    return QRect(0, int(top), width(), height() - int(top));
}

void BigSpend::setFontSize(qreal size)
{
    if (qFuzzyCompare(size, m_fontSize))
        return;
    m_fontSize = size;
    updateGeometry();
    update();
}

bool BigSpend::rolling() const
{
    return m_dollars.rolling(paint::AnimationClock::now());
}

QString BigSpend::badgeText() const
{
    return m_active ? QStringLiteral("+") + SpendFmt::rate(m_rate) + QStringLiteral(" / min") : kIdle;
}

QSizeF BigSpend::figureSize() const
{
    const qreal width = QFontMetricsF(dollarFont()).horizontalAdvance(QStringLiteral("$")) + kFigureSpacing
        + paint::equalDigitsWidth(m_dollars.text(), dollarsFont()) + kFigureSpacing
        + paint::equalDigitsWidth(QLatin1Char('.') + m_cents, centsFont());
    return { width, QFontMetricsF(dollarsFont()).height() };
}

QSizeF BigSpend::badgeSize() const
{
    const QFontMetricsF metrics(badgeFont(m_active));
    qreal width = metrics.horizontalAdvance(badgeText()) + 2 * kBadgePadH;
    if (m_active)
        width += kArrow * 1.15 + 8;
    return { width, metrics.height() + 2 * kBadgePadV };
}

QSize BigSpend::sizeHint() const
{
    const QFontMetricsF caption(captionFont());
    const QSizeF figure = figureSize();
    const QSizeF badge = badgeSize();
    const qreal width = std::max({ caption.horizontalAdvance(kCaption), figure.width(), badge.width() });
    return { int(std::ceil(width)), int(std::ceil(caption.height() + kSpacing + figure.height() + kSpacing + badge.height())) };
}

void BigSpend::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double now = paint::AnimationClock::now();
    // While the figure rolls only its line is asked for: the caption and the
    // badge are left alone.
    const QRegion& area = event->region();

    const QFont caption = captionFont();
    const QFontMetricsF captionMetrics(caption);
    if (area.intersects(QRectF(0, 0, width(), captionMetrics.height()).toAlignedRect())) {
        painter.setFont(caption);
        painter.setPen(Brand::grey(0.5));
        painter.drawText(QPointF(0, captionMetrics.ascent()), kCaption);
    }

    // The figure's three texts share the big digits' baseline.
    const QFontMetricsF big(dollarsFont());
    const qreal top = captionMetrics.height() + kSpacing;
    const qreal baseline = top + big.ascent();
    qreal x = 0;
    painter.setFont(dollarFont());
    painter.setPen(Brand::clay());
    painter.drawText(QPointF(x, baseline), QStringLiteral("$"));
    x += QFontMetricsF(dollarFont()).horizontalAdvance(QStringLiteral("$")) + kFigureSpacing;

    const qreal dollarsWidth = paint::equalDigitsWidth(m_dollars.text(), dollarsFont());
    const QRectF dollarsBox(x, baseline - big.ascent(), dollarsWidth, big.height());
    painter.setPen(QPen(QBrush(Brand::clayGlow(QRectF(dollarsBox.left(), baseline - big.capHeight(), dollarsBox.width(),
                                                      big.capHeight()))),
                        0));
    m_dollars.paint(painter, QPointF(x, baseline), dollarsFont(), now);
    x += dollarsWidth + kFigureSpacing;
    if (m_dollars.rolling(now))
        paint::FrameTicker::shared().requestCallback(this, [this] { update(figureArea()); });

    painter.setPen(Brand::withAlpha(Brand::clay(), 0.85));
    paint::drawEqualDigits(painter, QPointF(x, baseline), QLatin1Char('.') + m_cents, centsFont());

    if (!area.intersects(badgeArea()))
        return;
    // The rate badge.
    const QColor colour = m_active ? Brand::clay() : Brand::slate();
    const QSizeF badge = badgeSize();
    const QRectF badgeRect(0, top + big.height() + kSpacing, badge.width(), badge.height());
    painter.fillPath(paint::capsule(badgeRect), Brand::withAlpha(colour, 0.12));
    const QFont font = badgeFont(m_active);
    const QFontMetricsF metrics(font);
    qreal textX = badgeRect.left() + kBadgePadH;
    if (m_active) {
        const qreal side = kArrow * 1.15;
        paint::drawIcon(painter, QRectF(textX, badgeRect.center().y() - side / 2, side, side), QStringLiteral("arrow.up"),
                        kArrow, colour);
        textX += side + 8;
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(textX, badgeRect.center().y() - metrics.height() / 2 + metrics.ascent()), badgeText());
}

} // namespace tellwick
