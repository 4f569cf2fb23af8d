#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace tellwick {

// One line of the setup audit.
struct AuditLine {
    // Fresh for every line of every run, so a screen can tell runs apart.
    QUuid id;
    // What the line verifies.
    QString label;
    // Absent while undecided.
    std::optional<bool> ok;
    // The explanation under the label; empty until decided.
    QString detail;

    bool operator==(const AuditLine&) const = default;
};

} // namespace tellwick
