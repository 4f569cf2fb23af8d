#pragma once

#include "paint/Animation.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>

namespace tellwick {

// The small terracotta creature of the spend home: rounded blocks on a 120 by
// 112 design grid with two chevron eyes, glowing brighter while Claude Code
// is active, bobbing gently up and down without end while it is, settling
// within 0.3 s when it goes idle.
//
// It floats above the layout: it follows a slot widget that holds its place
// (the figure's own frame), so that its glow and its bobbing can reach beyond
// that frame without pushing its neighbours aside.
class ClaudeMascot : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kDesignWidth = 120;
    static constexpr qreal kDesignHeight = 112;
    static constexpr double kBobSeconds = 0.62;
    static constexpr double kSettleSeconds = 0.3;
    static constexpr double kRise = 0.035;

    explicit ClaudeMascot(QWidget* overlayParent);

    void setMascotSize(qreal size);
    void setActive(bool active);
    qreal mascotSize() const { return m_size; }
    bool active() const { return m_active; }

    // Follows the slot: placed over it (grown by the glow's room) whenever it
    // or any of its ancestors up to this widget's parent moves or resizes.
    void trackSlot(QWidget* slot);

    // The frame of a mascot of the given width: width × 112/120.
    static QSizeF frameSize(qreal size);
    // The silhouette (body, bump, arms, legs) at scale s = size / 120.
    static QPainterPath bodyPath(qreal size);
    // How far the figure is raised now, in points (0 at rest).
    double rise(double now) const;
    // The rise as drawn: on whole device pixels.
    qreal pixelLift(double now) const;
    // The first moment after `now` at which the drawn figure moves by a
    // device pixel, within a millisecond; or when its motion ends, if it
    // does not move again before. Only meaningful while it bobs or settles.
    double nextMoveAfter(double now) const;
    // Whether a wake-up is scheduled for the next move.
    bool waitingToMove() const { return m_nextMove.isActive(); }
    // Glow radius and opacity for a state.
    static qreal glowRadius(bool active) { return active ? 18 : 10; }
    static qreal glowOpacity(bool active) { return active ? 0.55 : 0.25; }
    // Room around the frame for the glow and the bob.
    qreal margin() const;

    // Draws the figure (no glow) with its top-left corner at the point.
    static void paintFigure(QPainter& painter, const QPointF& topLeft, qreal size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QImage& picture(qreal dpr);
    bool moving(double now) const;
    void followSlot();
    void frame();
    void moveDue();

    qreal m_size = 96;
    bool m_active = false;
    bool m_shown = false;
    double m_bobSince = 0;
    paint::Animated m_settle;
    QPointer<QWidget> m_slot;
    // Idle, then active.
    std::array<QImage, 2> m_pictures;
    qreal m_pictureSize = 0;
    qreal m_pictureDpr = 0;
    qreal m_paintedLift = 0;
    QTimer m_nextMove;
};

} // namespace tellwick
