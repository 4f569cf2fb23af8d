#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tellwick {

// What the update script's `check` said.
enum class UpdateCheckOutcome {
    Available,   // "\"available\": true" somewhere (tested first)
    Latest,      // "\"available\": false" somewhere
    Unreachable, // neither
};

UpdateCheckOutcome classifyUpdateCheck(const QString& output);

// The path after "Verified update at:" on the first such line whose path
// exists, trimmed of spaces and tabs.
std::optional<QString> verifiedUpdatePath(const QString& output,
                                          const std::function<bool(const QString&)>& exists);

} // namespace tellwick
