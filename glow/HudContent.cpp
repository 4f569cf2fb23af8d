#include "glow/HudContent.h"

#include "glow/TextTail.h"

namespace glow {

HudContent HudContent::from(const LiveTranscript& live)
{
    HudContent content;
    content.hasText = !live.committed.isEmpty() || !live.partial.isEmpty();
    content.sending = live.phase == QLatin1StringView("sending");
    content.committedTail = tailWithEllipsis(live.committed, kCommittedTail);
    content.partialTail = tailWithEllipsis(live.partial, kPartialTail);
    if (!content.committedTail.isEmpty() && !content.partialTail.isEmpty())
        content.separator = QStringLiteral(" ");
    content.header = content.sending ? QStringLiteral("SENDING") : QStringLiteral("LIVE TRANSCRIPT");
    content.showClear = content.hasText && !content.sending;
    content.sendLabel = content.hasText ? QStringLiteral("Send now") : QStringLiteral("Done");
    content.placeholder = !live.note.isEmpty()
        ? live.note
        : QStringLiteral("Speak now... your words appear here live so you can check spelling.");
    return content;
}

QString HudContent::caret(bool caretOn) const
{
    if (sending)
        return {};
    return caretOn ? QStringLiteral("  \u25CF") : QStringLiteral("  \u25CB");
}

} // namespace glow
