#pragma once

#include <QString>
#include <QStringView>

namespace paint {

// What a label or a row can show of one text: a few hundred characters.
inline constexpr qsizetype kDisplayLimit = 300;

// A text from outside cut to at most maxChars UTF-16 units, never inside a
// user-perceived character, with "…" in place of what was cut; a shorter
// text comes back whole. Meant to run once, when the text arrives, so that a
// megabyte-long name never reaches text layout: it looks only at the head.
QString clipForDisplay(QStringView text, qsizetype maxChars = kDisplayLimit);

} // namespace paint
