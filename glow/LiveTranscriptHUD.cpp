#include "glow/LiveTranscriptHUD.h"

#include "glow/ChipButton.h"
#include "glow/Poller.h"

#include "paint/Brand.h"
#include "paint/FrameTicker.h"
#include "paint/GaussianBlur.h"
#include "paint/Shapes.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glow {

using namespace HudStyle;

namespace {

const QString kInterrupt = QStringLiteral("Interrupt & Reply");
const QString kSpeaking = QStringLiteral("speaking");

ChipButton::Style clearStyle() { return { chipFont(false), rgb(kClearText), rgb(kClearFill), 9, 3.5 }; }
ChipButton::Style sendStyle() { return { chipFont(true), rgb(kSendText), tellwick::Brand::mint(), 11, 3.5 }; }
ChipButton::Style interruptStyle() { return { chipFont(true), rgb(kInterruptText), tellwick::Brand::cyan(), 10, 4 }; }

QPainterPath cardShape(const QRectF& card) { return paint::continuousRoundedRect(card, kCardRadius); }

QRegion regionOf(const QPainterPath& path)
{
    QRegion region;
    for (const QPolygonF& polygon : path.toFillPolygons())
        region |= QRegion(polygon.toPolygon());
    return region;
}

// Content moves in from above the panel's top edge as it fades in, and back
// out the same way.
double slideOffset(double shown, const QRectF& rest)
{
    return -(1 - shown) * (rest.bottom() + 2);
}

} // namespace

LiveTranscriptHUD::LiveTranscriptHUD(Poller* poller, QWidget* parent)
    : QWidget(parent)
    , m_poller(poller)
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_interrupt = new ChipButton(kInterrupt, interruptStyle(), this);
    m_clear = new ChipButton(QStringLiteral("Clear"), clearStyle(), this);
    m_send = new ChipButton(QStringLiteral("Done"), sendStyle(), this);
    for (ChipButton* button : { m_interrupt, m_clear, m_send })
        button->hide();

    connect(m_interrupt, &QAbstractButton::clicked, this, [this] {
        if (m_poller)
            m_poller->sendBarge();
    });
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_poller)
            m_poller->writeControlFile(QStringLiteral("listen_clear"), "clear");
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_poller)
            m_poller->writeControlFile(QStringLiteral("listen_stop"), "stop");
    });

    m_caretTimer.setInterval(int(kCaretSeconds * 1000));
    connect(&m_caretTimer, &QTimer::timeout, this, &LiveTranscriptHUD::flipCaret);

    if (poller) {
        m_state = poller->state();
        connect(poller, &Poller::stateChanged, this, &LiveTranscriptHUD::onStateChanged);
        connect(poller, &Poller::holderLabelChanged, this, &LiveTranscriptHUD::refresh);
        connect(poller, &Poller::liveChanged, this, &LiveTranscriptHUD::refresh);
    }
    m_cardShown.set(m_state == VState::listening ? 1 : 0);
    m_pillShown.set(m_state == VState::talking ? 1 : 0);
    refresh();
}

LiveTranscriptHUD::~LiveTranscriptHUD() = default;

void LiveTranscriptHUD::onStateChanged(VState state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_cardShown.animateTo(state == VState::listening ? 1 : 0, kChangeSeconds, paint::Easing::EaseOut);
    m_pillShown.animateTo(state == VState::talking ? 1 : 0, kChangeSeconds, paint::Easing::EaseOut);
    refresh();
}

void LiveTranscriptHUD::refresh()
{
    const LiveTranscript live = m_poller ? m_poller->live() : idleTranscript();
    m_label = m_poller ? m_poller->holderLabel() : QStringLiteral("Tellwick");
    m_content = HudContent::from(live);
    m_bars.setRms(live.rms);
    const double silence = std::isfinite(live.silenceProgress) ? live.silenceProgress : 0;
    if (silence != m_silence.to)
        m_silence.animateTo(silence, kSilenceSeconds, paint::Easing::Linear);

    m_send->setText(m_content.sendLabel);
    m_send->setAccessibleName(m_content.sendLabel);
    if (m_state == VState::listening)
        setAccessibleName(m_content.hasText ? m_content.committedTail + m_content.separator + m_content.partialTail
                                            : m_content.placeholder);
    else if (m_state == VState::talking)
        setAccessibleName(m_label + QLatin1Char(' ') + kSpeaking);
    else
        setAccessibleName(QString());
    rebuildParagraph();
    relayout();
    update();
}

void LiveTranscriptHUD::rebuildParagraph()
{
    QList<Paragraph::Run> runs;
    if (m_content.hasText) {
        runs.append({ m_content.committedTail, rgb(kSettledWords), std::nullopt });
        runs.append({ m_content.separator, rgb(kSettledWords), std::nullopt });
        runs.append({ m_content.partialTail, rgb(kPendingWords), std::nullopt });
        QColor caret = tellwick::Brand::mint();
        caret.setAlphaF(float(kCaretOpacity));
        runs.append({ m_content.caret(m_caretOn), caret, caretFont() });
        m_paragraph = std::make_unique<Paragraph>(runs, transcriptFont(), kTranscriptLines, kTranscriptLineSpacing);
    } else {
        runs.append({ m_content.placeholder, rgb(kPlaceholderText), std::nullopt });
        m_paragraph = std::make_unique<Paragraph>(runs, placeholderFont(), kPlaceholderLines, 0);
    }
}

void LiveTranscriptHUD::relayout()
{
    const QRectF before = contentRect();
    const double available = std::max(width() - 2 * kSidePadding, 0.0);

    // The listening card fills the width up to its limit.
    {
        const double cardWidth = std::min(available, kCardMaxWidth);
        const double left = (width() - cardWidth) / 2;
        const double inner = std::max(cardWidth - 2 * kCardPaddingX, 0.0);
        const double x0 = left + kCardPaddingX;
        const QFontMetricsF headerMetrics(headerFont());
        const QSizeF send = m_send->chipSize();
        const QSizeF clear = m_content.showClear ? m_clear->chipSize() : QSizeF();
        const double headerHeight = std::max({ kDot, AudioBarsView::kHeight, headerMetrics.height(), send.height(),
                                               clear.height() });
        const double y0 = kTopPadding + kCardPaddingY;
        const double mid = y0 + headerHeight / 2;

        CardGeometry& g = m_card;
        g.dot = QRectF(x0, mid - kDot / 2, kDot, kDot);
        g.bars = QPointF(g.dot.right() + kHeaderSpacing, mid - AudioBarsView::kHeight / 2);
        const double headerX = g.bars.x() + AudioBarsView::size().width() + kHeaderSpacing;
        g.send = QRectF(QPointF(x0 + inner - send.width(), mid - send.height() / 2), send);
        g.clear = m_content.showClear
            ? QRectF(QPointF(g.send.left() - kHeaderSpacing - clear.width(), mid - clear.height() / 2), clear)
            : QRectF();
        const double buttonsLeft = m_content.showClear ? g.clear.left() : g.send.left();
        g.header = QRectF(headerX, mid - headerMetrics.height() / 2,
                          std::max(buttonsLeft - kHeaderGap - headerX, 0.0), headerMetrics.height());
        const double textTop = y0 + headerHeight + kCardRowSpacing;
        g.text = QPointF(x0, textTop);
        const double textHeight = m_paragraph ? m_paragraph->layout(inner) : 0;
        g.silenceTrack = QRectF(x0, textTop + textHeight + kCardRowSpacing, inner, kSilenceHeight);
        g.card = QRectF(left, kTopPadding, cardWidth, g.silenceTrack.bottom() + kCardPaddingY - kTopPadding);
    }

    // The talking pill is as wide as its content, the label giving way.
    {
        const QFontMetricsF labelMetrics(labelFont());
        const QFontMetricsF speakingMetrics(speakingFont());
        const QSizeF button = m_interrupt->chipSize();
        const double speaking = speakingMetrics.horizontalAdvance(kSpeaking);
        const double fixed = 2 * kPillPaddingX + kDot + 3 * kPillSpacing + speaking + button.width();
        const double labelRoom = std::max(available - fixed, 0.0);
        m_labelText = labelMetrics.elidedText(m_label, Qt::ElideRight, labelRoom);
        const double label = std::min(labelMetrics.horizontalAdvance(m_labelText), labelRoom);
        const double height = 2 * kPillPaddingY
            + std::max({ kDot, labelMetrics.height(), speakingMetrics.height(), button.height() });
        const double pillWidth = fixed + label;
        PillGeometry& p = m_pill;
        p.pill = QRectF((width() - pillWidth) / 2, kTopPadding, pillWidth, height);
        const double mid = p.pill.center().y();
        double x = p.pill.left() + kPillPaddingX;
        p.dot = QRectF(x, mid - kDot / 2, kDot, kDot);
        x = p.dot.right() + kPillSpacing;
        p.label = QRectF(x, mid - labelMetrics.height() / 2, label, labelMetrics.height());
        x = p.label.right() + kPillSpacing;
        p.speaking = QRectF(x, mid - speakingMetrics.height() / 2, speaking, speakingMetrics.height());
        x = p.speaking.right() + kPillSpacing;
        p.interrupt = QRectF(QPointF(x, mid - button.height() / 2), button);
    }

    placeButtons(paint::AnimationClock::now());
    if (contentRect() != before)
        emit contentAreaChanged();
}

void LiveTranscriptHUD::placeButtons(double now)
{
    const double card = m_cardShown.value(now);
    const double pill = m_pillShown.value(now);
    const auto place = [](ChipButton* button, const QRectF& rest, double shown, double dy, bool wanted) {
        const bool visible = wanted && shown > 0 && !rest.isEmpty();
        if (visible) {
            button->setGeometry(rest.translated(0, dy).toAlignedRect());
            button->setOpacity(shown);
        }
        button->setVisible(visible);
    };
    const double cardDy = slideOffset(card, m_card.card);
    place(m_send, m_card.send, card, cardDy, true);
    place(m_clear, m_card.clear, card, cardDy, m_content.showClear);
    place(m_interrupt, m_pill.interrupt, pill, slideOffset(pill, m_pill.pill), true);
}

QRectF LiveTranscriptHUD::contentRect() const
{
    switch (m_state) {
    case VState::listening:
        return m_card.card;
    case VState::talking:
        return m_pill.pill;
    case VState::idle:
        break;
    }
    return {};
}

QRegion LiveTranscriptHUD::contentRegion() const
{
    switch (m_state) {
    case VState::listening:
        return regionOf(cardShape(m_card.card));
    case VState::talking:
        return regionOf(paint::capsule(m_pill.pill));
    case VState::idle:
        break;
    }
    return {};
}

QRectF LiveTranscriptHUD::silenceTrackRect() const
{
    return m_card.silenceTrack;
}

QRectF LiveTranscriptHUD::silenceFillRect() const
{
    const double width = std::max(m_card.silenceTrack.width() * m_silence.value(), 0.0);
    return QRectF(m_card.silenceTrack.topLeft(), QSizeF(width, kSilenceHeight));
}

void LiveTranscriptHUD::setOpaqueFallback(bool on)
{
    m_opaqueFallback = on;
    update();
}

void LiveTranscriptHUD::flipCaret()
{
    m_caretOn = !m_caretOn;
    if (m_content.hasText)
        rebuildParagraph(); // the caret is part of the words' paragraph
    relayout();
    update();
}

void LiveTranscriptHUD::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_caretTimer.start();
}

void LiveTranscriptHUD::hideEvent(QHideEvent* event)
{
    // Nobody sees the caret blink while the panel is away.
    m_caretTimer.stop();
    QWidget::hideEvent(event);
}

void LiveTranscriptHUD::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cardShadow = QImage();
    m_pillShadow = QImage();
    relayout();
}

bool LiveTranscriptHUD::animating(double now) const
{
    return m_cardShown.running(now) || m_pillShown.running(now) || m_silence.running(now) || m_bars.animating();
}

void LiveTranscriptHUD::paintShadow(QPainter& painter, const QPainterPath& shape, QImage& cache,
                                    const HudStyle::Shadow& look)
{
    const QRectF bounds = shape.boundingRect();
    const qreal ratio = painter.device()->devicePixelRatioF();
    const double sigmaPixels = look.blurRadius / 2 * ratio;
    if (cache.size() != paint::blurPaintedSize(bounds.size(), ratio, sigmaPixels)) {
        const QColor shade = QColor::fromRgbF(0, 0, 0, float(look.opacity));
        cache = paint::blurPainted(bounds, ratio, sigmaPixels, [&shape, &shade](QPainter& shadow) {
            shadow.setRenderHint(QPainter::Antialiasing);
            shadow.fillPath(shape, shade);
        });
    }
    const int pad = paint::gaussianBlurReach(sigmaPixels);
    const QPointF at = bounds.topLeft() + QPointF(0, look.offsetY) - QPointF(pad, pad) / ratio;
    painter.drawImage(at, cache);
}

void LiveTranscriptHUD::paintBackground(QPainter& painter, const Chrome& chrome, QImage& shadowCache,
                                        const HudStyle::Shadow& shadow)
{
    QColor fill = chrome.fill;
    if (m_opaqueFallback)
        fill.setAlphaF(1); // nothing below shows through: no shadow, no see-through
    else
        paintShadow(painter, chrome.shape, shadowCache, shadow);
    painter.fillPath(chrome.shape, fill);
    QColor border = chrome.accent;
    border.setAlphaF(float(chrome.borderOpacity));
    painter.strokePath(chrome.shape, QPen(border, chrome.borderWidth));

    // The blinking dot at the start of the row.
    QColor dot = chrome.accent;
    dot.setAlphaF(m_caretOn ? 1.0f : float(kDotDimOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(chrome.dot);
}

void LiveTranscriptHUD::paintCard(QPainter& painter, double shown, double now)
{
    const CardGeometry& g = m_card;
    painter.save();
    painter.translate(0, slideOffset(shown, g.card));
    painter.setOpacity(shown);
    paintBackground(painter,
                    { cardShape(g.card), rgb(kCardFill), tellwick::Brand::mint(), kCardBorderOpacity, kCardBorderWidth, g.dot },
                    m_cardShadow, kCardShadow);
    m_bars.paint(painter, g.bars);

    painter.setFont(headerFont());
    painter.setPen(rgb(kHeaderText));
    const QString header = QFontMetricsF(painter.font()).elidedText(m_content.header, Qt::ElideRight, g.header.width());
    painter.drawText(g.header, Qt::AlignLeft | Qt::AlignVCenter, header);

    if (m_paragraph)
        m_paragraph->draw(painter, g.text);

    painter.fillPath(paint::capsule(g.silenceTrack), rgb(kSilenceTrack));
    const double fill = std::max(g.silenceTrack.width() * m_silence.value(now), 0.0);
    if (fill > 0)
        painter.fillPath(paint::capsule(QRectF(g.silenceTrack.topLeft(), QSizeF(fill, kSilenceHeight))),
                         tellwick::Brand::mint());
    painter.restore();
}

void LiveTranscriptHUD::paintPill(QPainter& painter, double shown)
{
    const PillGeometry& p = m_pill;
    painter.save();
    painter.translate(0, slideOffset(shown, p.pill));
    painter.setOpacity(shown);
    paintBackground(painter,
                    { paint::capsule(p.pill), rgb(kPillFill), tellwick::Brand::cyan(), kPillBorderOpacity, kPillBorderWidth, p.dot },
                    m_pillShadow, kPillShadow);

    painter.setFont(labelFont());
    painter.setPen(rgb(kLabelText));
    painter.drawText(p.label, Qt::AlignLeft | Qt::AlignVCenter, m_labelText);
    painter.setFont(speakingFont());
    painter.setPen(rgb(kSpeakingText));
    painter.drawText(p.speaking, Qt::AlignLeft | Qt::AlignVCenter, kSpeaking);
    painter.restore();
}

void LiveTranscriptHUD::paintEvent(QPaintEvent* event)
{
    const double now = paint::AnimationClock::now();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_opaqueFallback)
        painter.fillRect(rect(), Qt::black);

    const double pill = m_pillShown.value(now);
    const double card = m_cardShown.value(now);
    if (pill > 0)
        paintPill(painter, pill);
    if (card > 0)
        paintCard(painter, card, now);

    if (animating(now) && !paint::AnimationClock::instant()) {
        paint::FrameTicker::shared().requestCallback(this, [this] {
            placeButtons(paint::AnimationClock::now());
            update();
        });
    }
}

} // namespace glow
