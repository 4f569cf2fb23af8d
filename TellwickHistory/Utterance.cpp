#include "TellwickHistory/Utterance.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace history {

QString Utterance::time() const
{
    // Whole seconds, rounded down like a wall clock; out-of-range values
    // (which JSON allows) clamp rather than wrap.
    const double clamped = std::isfinite(ts) ? std::clamp(ts, -1e15, 1e15) : 0;
    const qint64 ms = qint64(std::floor(clamped)) * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace history
