#pragma once

#include <QFont>

// The product's type: Inter for text, the system's monospaced face for the
// prompt, and the Material Icons font for symbols. Sizes are in logical
// pixels (the points of the design); weights are CSS-style (400 regular,
// 500 medium, 600 semibold, 700 bold).
namespace paint {

enum Weight {
    Regular = 400,
    Medium = 500,
    Semibold = 600,
    Bold = 700,
};

// Makes sure Inter, Quicksand and Material Icons are known (from the system's fonts,
// or from their Debian paths) and makes Inter the application's font. Call
// once, after the application object exists.
void loadFonts();

QFont uiFont(qreal size, Weight weight = Regular);
// A rounded face (Quicksand) for the flip clock's digits; Inter without it.
QFont roundedFont(qreal size, Weight weight = Bold);
QFont monoFont(qreal size);
QFont iconFont(qreal size);

// True when the Inter family is available.
bool haveInter();

} // namespace paint
