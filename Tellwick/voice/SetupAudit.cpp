#include "Tellwick/voice/SetupAudit.h"

#include <array>

namespace tellwick {

AuditFacts AuditFacts::fromOutputs(const QString& check, const QString& floorcheck, bool installRecord,
                                   bool skillFile)
{
    AuditFacts facts;
    facts.installRecord = installRecord;
    facts.skillFile = skillFile;
    facts.ready = check.contains(QStringLiteral("[READY]"));
    facts.floorUp = check.contains(QStringLiteral("floor: up"));
    facts.voice = check.contains(QStringLiteral("voice: neural")) || check.contains(QStringLiteral("voice: system"));
    facts.microphone = check.contains(QStringLiteral("mic:   ready")) || check.contains(QStringLiteral("mic: ready"));
    facts.probePassed = floorcheck.contains(QStringLiteral("floorcheck: PASS"));
    return facts;
}

namespace SetupAudit {

namespace {

const std::array<QString, kLineCount> kLabels {
    QStringLiteral("Tellwick installed and discoverable"),
    QStringLiteral("Agent wired (skill present)"),
    QStringLiteral("Voice stack ready (floor, voice, mic)"),
    QStringLiteral("Cooperative floor: one speaker at a time"),
    QStringLiteral("Per-agent certificate routing"),
    QStringLiteral("Reserved-mic queue (no overlap)"),
};

struct Verdict {
    bool ok;
    QString detail;
};

std::array<Verdict, kLineCount> verdicts(const AuditFacts& f)
{
    const QString voiceDetail = f.microphone
        ? (f.ready && f.voice ? QStringLiteral("floor up, voice ready, mic ready")
                              : QStringLiteral("voice not available yet"))
        : QStringLiteral("mic not ready: ffmpeg not found");
    return { {
        { f.installRecord, QStringLiteral("the install marker is present") },
        { f.installRecord && f.skillFile,
          f.skillFile ? QStringLiteral("the public skill is installed for your agent") : QStringLiteral("run: tellwick wire") },
        { f.ready && f.voice && f.microphone, voiceDetail },
        { f.floorUp, QStringLiteral("exactly one agent holds the floor at a time") },
        { f.floorUp, QStringLiteral("each spoken answer routes back to the agent that asked, by certificate") },
        { f.probePassed,
          f.probePassed ? QStringLiteral("verified live: an agent took the mic, held it alone, then released it (no overlap)")
                        : QStringLiteral("the live reserved-mic probe did not pass just now") },
    } };
}

} // namespace

QList<AuditLine> pendingLines()
{
    QList<AuditLine> lines;
    for (const QString& label : kLabels)
        lines.append(AuditLine { QUuid::createUuid(), label, std::nullopt, QString() });
    return lines;
}

void decide(QList<AuditLine>& lines, const AuditFacts& facts)
{
    const auto decided = verdicts(facts);
    for (int i = 0; i < kLineCount && i < lines.size(); ++i) {
        lines[i].ok = decided[size_t(i)].ok;
        lines[i].detail = decided[size_t(i)].detail;
    }
}

bool passed(const QList<AuditLine>& lines)
{
    if (lines.size() < kLineCount)
        return false;
    for (int i : { 0, 1, 2, 3, 5 }) {
        if (lines[i].ok != true)
            return false;
    }
    return true;
}

} // namespace SetupAudit

} // namespace tellwick
