#pragma once

#include "glow/VState.h"

#include <QString>

#include <optional>

namespace glow {

// What one status reply of the floor server says.
struct FloorReading {
    VState state = VState::idle;
    // The talker's name when the reply names one; otherwise the label stays.
    std::optional<QString> label;
};

// Reads a status reply. No reply, anything that is not the expected JSON
// shape, and unknown state words all mean the floor is idle. "held" means an
// agent talks (its label found through the registry; ids starting "agent-"
// read as the product's own name), "barge" that the user talks over it.
FloorReading interpretStatusReply(const std::optional<QString>& reply);

} // namespace glow
