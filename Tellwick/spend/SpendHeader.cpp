#include "Tellwick/spend/SpendHeader.h"

#include "paint/Brand.h"
#include "Tellwick/screens/TextLabel.h"
#include "Tellwick/spend/ClaudeMascot.h"
#include "paint/Fonts.h"
#include "paint/Icons.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tellwick {

namespace {

constexpr qreal kSymbol = 14;
constexpr qreal kButtonPad = 9;
constexpr qreal kBadge = 30;
constexpr qreal kHeaderMascot = 22;
constexpr qreal kPillPadH = 14;
constexpr qreal kPillPadV = 8;
constexpr qreal kPillDot = 9;

QFont statusFont()
{
    QFont font = paint::uiFont(12, paint::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

// "Tell" in paper, "wick" in clay.
class WarmWordmark : public QWidget {
public:
    explicit WarmWordmark(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Tellwick"));
        const QSizeF size(QFontMetricsF(tell()).horizontalAdvance(QStringLiteral("Tell"))
                              + QFontMetricsF(wick()).horizontalAdvance(QStringLiteral("wick")),
                          QFontMetricsF(wick()).height());
        setFixedSize(size.toSize() + QSize(1, 0));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetricsF metrics(wick());
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.setFont(tell());
        painter.setPen(Brand::paper());
        painter.drawText(QPointF(0, baseline), QStringLiteral("Tell"));
        painter.setFont(wick());
        painter.setPen(Brand::clay());
        painter.drawText(QPointF(QFontMetricsF(tell()).horizontalAdvance(QStringLiteral("Tell")), baseline), QStringLiteral("wick"));
    }

private:
    static QFont tell() { return paint::uiFont(18, paint::Semibold); }
    static QFont wick() { return paint::uiFont(18, paint::Bold); }
};

// The round badge behind the header's mascot.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(int(kBadge), int(kBadge));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The header's mascot bobs over the badge, and each of its moves
        // draws the badge again beneath it: the circle is drawn once, at the
        // screen's pixel ratio, and copied from then on.
        const qreal dpr = devicePixelRatioF();
        if (m_circle.isNull() || !qFuzzyCompare(m_circle.devicePixelRatio(), dpr)) {
            m_circle = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_circle.setDevicePixelRatio(dpr);
            m_circle.fill(Qt::transparent);
            QPainter painter(&m_circle);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Brand::withAlpha(Brand::clay(), 0.16));
            painter.drawEllipse(rect());
        }
        QPainter(this).drawImage(QPointF(0, 0), m_circle);
    }

private:
    QImage m_circle;
};

} // namespace

ConsoleButton::ConsoleButton(QWidget* parent)
    : KeyboardButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Open the console: setup, the live floor, history, updates"));
    setAccessibleName(toolTip());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ConsoleButton::sizeHint() const
{
    const int side = int(std::ceil(kSymbol * 1.15 + 2 * kButtonPad));
    return { side, side };
}

void ConsoleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.78);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Brand::white(0.16), 1));
    painter.drawEllipse(circle);
    paint::drawIcon(painter, rect(), QStringLiteral("slider.horizontal.3"), kSymbol, Brand::grey(0.75));
    if (showsFocusRing()) {
        painter.setPen(QPen(Brand::withAlpha(Brand::clay(), 0.9), 2));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

SpendHeader::SpendHeader(QWidget* parent)
    : QWidget(parent)
    , m_badge(new Badge(this))
    , m_mascotSlot(new QWidget(m_badge))
    , m_pillSlot(new QWidget(this))
    , m_console(new ConsoleButton(this))
{
    const QSizeF mascot = ClaudeMascot::frameSize(kHeaderMascot);
    m_mascotSlot->setGeometry(QRectF((kBadge - mascot.width()) / 2, (kBadge - mascot.height()) / 2, mascot.width(),
                                     mascot.height())
                                  .toRect());
    m_mascotSlot->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addWidget(new WarmWordmark(this), 0, Qt::AlignVCenter);
    row->addWidget(makeLabel(QStringLiteral("· Claude Code spend"), paint::uiFont(16, paint::Medium), Brand::grey(0.65), this),
                   0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_pillSlot, 0, Qt::AlignVCenter);
    row->addWidget(m_console, 0, Qt::AlignVCenter);
    m_pillSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    showStatus();
}

QString SpendHeader::statusText() const
{
    return m_active ? QStringLiteral("CLAUDE CODE ACTIVE") : QStringLiteral("IDLE · NO SPEND");
}

void SpendHeader::setActive(bool active)
{
    // Every reading of the meter passes the state again; only a change of it
    // redraws the header.
    if (active == m_active)
        return;
    m_active = active;
    showStatus();
}

void SpendHeader::showStatus()
{
    const QFontMetricsF metrics(statusFont());
    const QSizeF pill(kPillPadH + kPillDot + 8 + metrics.horizontalAdvance(statusText()) + kPillPadH,
                      std::max(metrics.height(), kPillDot) + 2 * kPillPadV);
    m_pillSlot->setFixedSize(pill.toSize() + QSize(1, 1));
    m_pillSlot->setAccessibleName(statusText());
    update();
}

QRectF SpendHeader::pillRect() const
{
    return QRectF(m_pillSlot->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
}

void SpendHeader::paintEvent(QPaintEvent* event)
{
    // The header draws only the status pill; the badge's mascot, bobbing
    // at the other end, asks for areas far from it.
    const QRectF pill = pillRect();
    if (!event->region().intersects(pill.toAlignedRect().adjusted(-8, -8, 8, 8)))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_active ? Brand::clay() : Brand::slate();
    painter.strokePath(paint::capsule(pill), QPen(Brand::withAlpha(colour, 0.45), 1));

    const QPointF dot(pill.left() + kPillPadH + kPillDot / 2, pill.center().y());
    if (m_active) {
        QRadialGradient glow(dot, kPillDot / 2 + 6);
        glow.setColorAt(0.35, Brand::withAlpha(Brand::clay(), 0.7));
        glow.setColorAt(1, Brand::withAlpha(Brand::clay(), 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(dot, kPillDot / 2 + 6, kPillDot / 2 + 6);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(dot, kPillDot / 2, kPillDot / 2);

    const QFont font = statusFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(pill.left() + kPillPadH + kPillDot + 8, pill.center().y() - metrics.height() / 2 + metrics.ascent()),
                     statusText());
}

} // namespace tellwick
