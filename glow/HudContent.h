#pragma once

#include "glow/LiveTranscript.h"

#include <QString>

namespace glow {

// What the listening card shows for one transcript: which words, which
// header, which buttons.
struct HudContent {
    static constexpr int kCommittedTail = 170;
    static constexpr int kPartialTail = 120;

    bool hasText = false;
    bool sending = false;
    QString committedTail;
    QString partialTail;
    // One space between settled and pending words, only when both exist.
    QString separator;
    QString header;      // "LIVE TRANSCRIPT" or "SENDING"
    bool showClear = false;
    QString sendLabel;   // "Send now" with words, "Done" without
    QString placeholder; // the voice stack's note, or the hint, while no words came

    static HudContent from(const LiveTranscript& live);

    // The blinking caret after the words: none while sending.
    QString caret(bool caretOn) const;
};

} // namespace glow
