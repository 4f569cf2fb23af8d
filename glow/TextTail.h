#pragma once

#include <QString>

namespace glow {

// The last n user-perceived characters (grapheme clusters) of s, cut back to
// the first space among them when there is one, after "...". Texts of n
// characters or fewer come back unchanged.
QString tailWithEllipsis(const QString& s, int n);

} // namespace glow
