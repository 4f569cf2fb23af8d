#pragma once

#include "TellwickHistory/Utterance.h"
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

// What the viewer keeps of a parsed utterance. The texts that are only ever
// shown (text, label, working_on, session) are clipped to what can be shown,
// so a line of megabytes costs no more memory or layout than a long one; the
// ids, which go to the reply script, stay whole.
inline void clipTexts(Utterance& u)
{
    for (QString* shown : { &u.text, &u.label, &u.workingOn, &u.session }) {
        if (shown->size() > kMaxLength)
            *shown = clipped(*shown);
    }
}

} // namespace history::ShownText
