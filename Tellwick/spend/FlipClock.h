#pragma once

#include "Tellwick/spend/FlipCardFace.h"
#include "Tellwick/spend/FlipUnit.h"

#include <QDateTime>
#include <QWidget>

#include <array>
#include <functional>

namespace tellwick {

// The split-flap clock: six digit cards (hours, minutes, seconds, always on
// a 24-hour clock), two-dot separators, and the date spelt out in French
// below ("MARDI 3 JUIN 2025"), whatever the user's language. Each card that
// changes flips and asks for a tick; only flipping cards are repainted.
class FlipClock : public QWidget {
    Q_OBJECT
public:
    explicit FlipClock(QWidget* parent = nullptr);

    void setDate(const QDateTime& date);
    void setCard(qreal card);
    // Called once per card that changes its digit (the tick sound).
    void setTick(std::function<void()> tick) { m_tick = std::move(tick); }

    qreal card() const { return m_card; }
    QString digits() const;
    QString dateLine() const;
    const FlipUnit& unit(int index) const { return m_units[size_t(index)]; }
    // Where each card lies, in the widget.
    QRectF cardRect(int index) const;
    qreal dateFontSize() const;
    double angle(int index);

    // The six characters for a moment: "%02d" of hour, minute and second.
    static QString digitsFor(const QDateTime& date);
    // The French date line, upper-cased.
    static QString dateLineFor(const QDate& date);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    qreal rowWidth() const;
    QRectF repaintRect(int index) const;
    // Where the date line's text lies.
    QRectF dateLineRect();
    void frame();

    struct MeasuredLine {
        QString text;
        qreal card = 0;
        qreal width = 0;
        qreal height = 0;
    };

    std::array<FlipUnit, 6> m_units;
    QDateTime m_date;
    QString m_dateText;
    qreal m_card = 62;
    FlipCardFace m_faces;
    MeasuredLine m_line;
    std::function<void()> m_tick;
};

} // namespace tellwick
