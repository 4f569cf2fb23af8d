#pragma once

#include "paint/Animation.h"

#include <QFont>
#include <QString>

class QPainter;

namespace tellwick {

// A figure whose digits roll when it changes: each digit that differs slides
// up and out while the new one slides up into its place, counting up, over
// 0.5 s with an ease-out. Digits are laid out in equal cells.
class RollingNumber {
public:
    static constexpr double kSeconds = 0.5;

    // Sets the text; rolls from the current one unless it is the first.
    void setText(const QString& text);
    // Sets the text at once, without rolling; later changes roll from it.
    void jumpTo(const QString& text);
    const QString& text() const { return m_text; }
    bool rolling(double now) const { return m_progress.running(now); }

    // Draws the text from the baseline point, clipped to the line's box.
    void paint(QPainter& painter, const QPointF& baselineStart, const QFont& font, double now) const;

private:
    QString m_text;
    QString m_previous;
    paint::Animated m_progress;
    bool m_set = false;
};

} // namespace tellwick
