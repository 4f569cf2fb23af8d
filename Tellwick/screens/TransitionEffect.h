#pragma once

#include <QGraphicsEffect>

namespace tellwick {

// Draws a screen at an opacity and a scale about its centre, from the cached
// picture of the screen, so a transition costs a blit a frame.
class TransitionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setOpacity(qreal opacity);
    void setScale(qreal scale);
    qreal opacity() const { return m_opacity; }
    qreal scale() const { return m_scale; }

protected:
    void draw(QPainter* painter) override;

private:
    qreal m_opacity = 1;
    qreal m_scale = 1;
};

} // namespace tellwick
