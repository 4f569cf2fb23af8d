#pragma once

#include <QByteArray>

namespace glow {

// Parses a tunable the way C's strtod reads it in the C locale, decimal or
// hexadecimal, "inf" and "nan" included. The default stands when the text
// is empty, starts with white space, or has anything after the number.
// Values are not clamped: whoever draws with them copes with any number.
double parseTunable(const QByteArray& text, double fallback);

// The named environment variable read with parseTunable().
double envDouble(const char* name, double fallback);

} // namespace glow
