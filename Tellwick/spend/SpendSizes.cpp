#include "Tellwick/spend/SpendSizes.h"

#include <algorithm>

namespace tellwick {

SpendSizes SpendSizes::forArea(const QSizeF& area)
{
    const double w = area.width();
    const double h = area.height();
    SpendSizes sizes;
    sizes.fontSize = std::clamp(0.105 * w, 64.0, 190.0);
    sizes.card = std::clamp(0.052 * w, 40.0, 120.0);
    sizes.mascot = std::clamp(0.14 * w, 96.0, 220.0);
    sizes.sideMargin = std::max(0.03 * w, 26.0);
    sizes.panelLimit = std::max(0.26 * h, 140.0);
    return sizes;
}

} // namespace tellwick
