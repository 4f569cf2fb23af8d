#pragma once

#include "paint/TextClip.h"

#include <QString>

namespace history::ShownText {

// The most of a text from the history that is ever laid out or drawn, in
// UTF-16 code units. A row shows three lines of what was said, and three
// lines of the widest window hold a few thousand characters, so this is more
// than any row can show; laying out megabytes instead costs minutes.
constexpr qsizetype kMaxLength = 8192;

// The text cut to at most maxLength code units, the last of them "…", never
// inside a character; the text itself when it is no longer than that.
inline QString clipped(const QString& text, qsizetype maxLength = kMaxLength)
{
    return paint::clipForDisplay(text, maxLength);
}

} // namespace history::ShownText
