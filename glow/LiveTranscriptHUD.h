#pragma once

#include "glow/AudioBarsView.h"
#include "glow/HudContent.h"
#include "glow/HudStyle.h"
#include "glow/Paragraph.h"
#include "glow/VState.h"

#include "paint/Animation.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace glow {

class ChipButton;
class Poller;

// The heads-up panel's content: while an agent talks, a pill naming it with
// "Interrupt & Reply"; while the microphone listens, a card with the level
// meter, the words heard so far, the silence bar and the send and clear
// buttons. It follows the poller and keeps no state but the blinking caret.
class LiveTranscriptHUD : public QWidget {
    Q_OBJECT

public:
    explicit LiveTranscriptHUD(Poller* poller, QWidget* parent = nullptr);
    ~LiveTranscriptHUD() override;

    bool caretOn() const { return m_caretOn; }

    // Where the card or the pill rests (no animation), in widget coordinates;
    // empty while idle. The panel takes clicks only there.
    QRectF contentRect() const;
    // The same as a region following the rounded outline.
    QRegion contentRegion() const;

    // Without a compositor the panel cannot be see-through: no shadows, and
    // the window is cut to contentRegion().
    void setOpaqueFallback(bool on);

    // What tests look at.
    ChipButton* interruptButton() const { return m_interrupt; }
    ChipButton* clearButton() const { return m_clear; }
    ChipButton* sendButton() const { return m_send; }
    const HudContent& content() const { return m_content; }
    QString shownLabel() const { return m_labelText; }
    QRectF silenceFillRect() const;
    QRectF silenceTrackRect() const;
    const Paragraph* transcript() const { return m_paragraph.get(); }

signals:
    void contentAreaChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct CardGeometry {
        QRectF card;
        QRectF dot;
        QPointF bars;
        QRectF header;
        QRectF clear;
        QRectF send;
        QPointF text;
        QRectF silenceTrack;
    };
    struct PillGeometry {
        QRectF pill;
        QRectF dot;
        QRectF label;
        QRectF speaking;
        QRectF interrupt;
    };

    void onStateChanged(VState state);
    void refresh();
    void relayout();
    void rebuildParagraph();
    void placeButtons(double now);
    void flipCaret();
    bool animating(double now) const;

    // What the card and the pill share: the filled outline with its border
    // and shadow, and the blinking dot in the accent colour.
    struct Chrome {
        QPainterPath shape;
        QColor fill;
        QColor accent;
        double borderOpacity;
        double borderWidth;
        QRectF dot;
    };
    void paintBackground(QPainter& painter, const Chrome& chrome, QImage& shadowCache,
                         const HudStyle::Shadow& shadow);
    void paintCard(QPainter& painter, double shown, double now);
    void paintPill(QPainter& painter, double shown);
    static void paintShadow(QPainter& painter, const QPainterPath& shape, QImage& cache,
                            const HudStyle::Shadow& look);

    QPointer<Poller> m_poller;
    VState m_state = VState::idle;
    HudContent m_content;
    QString m_label;
    QString m_labelText; // the label as it fits the pill
    bool m_caretOn = true;
    QTimer m_caretTimer;
    bool m_opaqueFallback = false;

    AudioBarsView m_bars;
    paint::Animated m_silence;
    paint::Animated m_cardShown;
    paint::Animated m_pillShown;

    std::unique_ptr<Paragraph> m_paragraph;
    CardGeometry m_card;
    PillGeometry m_pill;
    QImage m_cardShadow;
    QImage m_pillShadow;

    ChipButton* m_interrupt = nullptr;
    ChipButton* m_clear = nullptr;
    ChipButton* m_send = nullptr;
};

} // namespace glow
