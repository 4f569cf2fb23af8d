#pragma once

#include <QBrush>
#include <QRectF>
#include <QString>

class QPainter;

// Symbols by the names the design uses ("doc.on.doc", "checkmark", ...),
// drawn from the Material Icons font so that any brush, gradients included,
// can fill them.
namespace paint {

// The glyph for a symbol name; a null QChar for a name not in the table.
QChar iconGlyph(const QString& symbol);

// The Material Icons name the symbol maps to, for documentation and tests.
QString iconMaterialName(const QString& symbol);

// Every symbol name the table knows.
QStringList iconNames();

// Draws the symbol at the given size (in logical pixels), centred in rect.
void drawIcon(QPainter& painter, const QRectF& rect, const QString& symbol, qreal size, const QBrush& brush);

} // namespace paint
