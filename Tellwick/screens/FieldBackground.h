#pragma once

#include "Tellwick/screens/BackdropRenderer.h"

#include <QTimer>
#include <QWidget>

namespace tellwick {

// The slowly drifting backdrop behind every console screen. The blobs glide
// from their first to their second position in 18 s, ease in and out, and
// back, for ever. They move a few points a second over a heavily blurred
// field, so the backdrop is redrawn only when they have moved far enough to
// change a pixel's shade, not every frame.
class FieldBackground : public QWidget {
    Q_OBJECT
public:
    explicit FieldBackground(QWidget* parent = nullptr);

    // Progress between the two positions, 0 to 1, at the given seconds since
    // the backdrop appeared: 18 s there, 18 s back.
    static double progressAt(double seconds);
    double progress() const;

    // While an opaque screen covers the backdrop completely, it is hidden:
    // it stops drifting and is not drawn beneath that screen either.
    void setCovered(bool covered);

    // For benchmarks only: paint the blobs and blur them on every redraw, the
    // way the backdrop is not drawn, to measure what computing it saves.
    static void setBlurEveryRedraw(bool blur);

    static constexpr double kHalfCycle = 18.0;
    // How far (in points) a blob may move before the backdrop is redrawn.
    static constexpr double kRedrawDistance = 1.5;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void checkDrift();

    BackdropRenderer m_renderer;
    QTimer m_drift;
    double m_appearedAt = -1;
    double m_renderedT = -1;
    QSize m_renderedSize;
    bool m_covered = false;
};

} // namespace tellwick
