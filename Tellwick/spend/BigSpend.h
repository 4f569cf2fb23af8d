#pragma once

#include "Tellwick/spend/RollingNumber.h"
#include "platform/SpendSnapshot.h"

#include <QWidget>

#include <optional>

namespace tellwick {

// The month's spend as one very large figure: "$", the whole dollars in a
// peach-to-clay gradient that roll when they change, and the cents; above it
// a caption, below it the live rate (or that nothing is being spent).
class BigSpend : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kSpacing = 10;
    static constexpr qreal kFigureSpacing = 6;

    explicit BigSpend(QWidget* parent = nullptr);

    void setSnapshot(const std::optional<SpendSnapshot>& snapshot, bool active);
    void setFontSize(qreal size);

    QString dollarsText() const { return m_dollars.text(); }
    QString centsText() const { return m_cents; }
    bool rolling() const;
    QString badgeText() const;
    qreal fontSize() const { return m_fontSize; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont dollarFont() const;
    QFont dollarsFont() const;
    QFont centsFont() const;
    QSizeF figureSize() const;
    QSizeF badgeSize() const;
    // The figure's line (what rolls) and the badge's, across the widget.
    QRect figureArea() const;
    QRect badgeArea() const;

    RollingNumber m_dollars;
    QString m_cents = QStringLiteral("00");
    double m_rate = 0;
    bool m_active = false;
    bool m_hasFigure = false;
    qreal m_fontSize = 126;
};

} // namespace tellwick
