#pragma once

#include <QSizeF>

namespace tellwick {

// Every size of the spend home follows the area it is given.
struct SpendSizes {
    // The big figure's font size: 0.105 × width, 64 to 190.
    double fontSize = 0;
    // The flip clock's card width: 0.052 × width, 40 to 120.
    double card = 0;
    // The mascot beside the figure: 0.14 × width, 96 to 220.
    double mascot = 0;
    // Left and right margins: 0.03 × width, at least 26.
    double sideMargin = 0;
    // The panel row's height limit: 0.26 × height, at least 140.
    double panelLimit = 0;

    static SpendSizes forArea(const QSizeF& area);
};

} // namespace tellwick
