#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

// Figures whose digits all take the same width, so that a changing amount
// does not jitter. Each digit is centred in a cell as wide as the font's
// widest digit; other characters keep their own advance.
namespace paint {

qreal equalDigitsWidth(const QString& text, const QFont& font);

// Draws the text from the baseline point given, with the painter's pen.
void drawEqualDigits(QPainter& painter, const QPointF& baselineStart, const QString& text, const QFont& font);

// The font, made smaller (down to minimumScale of its size) until the text
// fits the width.
QFont fitFont(const QString& text, QFont font, qreal width, qreal minimumScale, bool equalDigits = true);

} // namespace paint
