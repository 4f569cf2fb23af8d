#pragma once

#include "Tellwick/voice/AuditLine.h"

#include <QList>
#include <QString>

namespace tellwick {

// What the audit found out, from the tool's `check` and `floorcheck` outputs
// and two file tests.
struct AuditFacts {
    bool installRecord = false;
    bool skillFile = false;
    bool ready = false;
    bool floorUp = false;
    bool voice = false;
    bool microphone = false;
    bool probePassed = false;

    // Plain, case-sensitive substring tests on the whole outputs.
    static AuditFacts fromOutputs(const QString& check, const QString& floorcheck, bool installRecord, bool skillFile);
};

namespace SetupAudit {

constexpr int kLineCount = 6;

// The six lines, undecided, each with a fresh id.
QList<AuditLine> pendingLines();

// Decides lines 0 to 5 from the facts, each only if the list has it.
void decide(QList<AuditLine>& lines, const AuditFacts& facts);

// Every line passed but the routing line, which follows the floor line.
bool passed(const QList<AuditLine>& lines);

} // namespace SetupAudit

} // namespace tellwick
