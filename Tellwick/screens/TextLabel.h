#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace tellwick {

// A label of plain text in a given font and colour, on no background. Wrapped
// labels grow in height to fit their width and are never cut.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr,
                  bool wrap = false);

void setLabelColour(QLabel* label, const QColor& colour);

} // namespace tellwick
