#pragma once

#include <QString>

// The only way amounts, rates and counts become text on the spend screens.
// Locale-free: "$", whole dollars grouped by threes with a plain space, ".",
// two cent digits. Dollars are cut, never rounded up.
namespace tellwick::SpendFmt {

// Whole dollars, cut towards zero, grouped: 1234.99 reads "1 234". A negative
// amount keeps its sign in front of the digits; an amount that is not finite
// reads "—".
QString dollars(double x);

// The fraction as two digits, rounded half away from zero and held at 99:
// 0.996 reads "99", never a carry into the dollars. Negative amounts show the
// cents of their size.
QString cents(double x);

// "$" + dollars + "." + cents: never more than the amount itself.
QString money(double x);

// "$%.2f": ordinary rounding, no grouping.
QString rate(double x);

// A count, grouped like dollars.
QString count(qint64 n);

// A model key as a short display name: "alpha-2-5" reads "Alpha 2.5".
QString modelName(const QString& key);

} // namespace tellwick::SpendFmt
