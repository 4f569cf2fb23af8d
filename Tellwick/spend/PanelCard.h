#pragma once

#include "platform/SpendSnapshot.h"

#include <QWidget>

#include <optional>

namespace tellwick {

// The frame the spend panels share: a faint rounded card with a small
// tracked title, its body below. Panels are drawn from the latest snapshot
// and keep no state of their own.
class PanelCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kInset = 20;
    static constexpr qreal kSpacing = 12;
    static constexpr qreal kRadius = 18;

    PanelCard(const QString& title, QWidget* parent = nullptr);

    void setSnapshot(const std::optional<SpendSnapshot>& snapshot);
    const QString& title() const { return m_title; }
    // The area under the title that the panel's content fills.
    QRectF bodyRect() const;

    static const QString kWaiting;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void paintBody(QPainter& painter, const QRectF& body) = 0;
    // Whether the panel looks the same for both readings: the meter is asked
    // every 2.5 s, and most readings change little or nothing of a panel.
    virtual bool drawsTheSame(const std::optional<SpendSnapshot>& a, const std::optional<SpendSnapshot>& b) const = 0;
    const std::optional<SpendSnapshot>& snapshot() const { return m_snapshot; }
    // "Waiting for the meter…" at the top of the body, centred.
    static void paintWaiting(QPainter& painter, const QRectF& body, Qt::Alignment vertical);

private:
    QString m_title;
    std::optional<SpendSnapshot> m_snapshot;
};

} // namespace tellwick
