#pragma once

#include <chrono>

namespace tellwick {

// How long each command of the voice stack's tool and of the update script
// may run before it is stopped and taken as what it printed so far. Without
// them a tool that hangs would pile up polls and keep a screen waiting for ever.
struct CommandTimeouts {
    using ms = std::chrono::milliseconds;
    // A status poll every 3 s: at most two of them can be in flight.
    ms status { 5000 };
    ms historyShow { 5000 };
    ms hushOrResume { 10000 };
    // The sample sentence takes a few seconds to speak; `speaking` always comes back.
    ms say { 120000 };
    ms check { 20000 };
    // The live microphone probe takes an agent through the floor and back.
    ms floorcheck { 30000 };
    ms updateCheck { 60000 };
    ms updateFetch { 30 * 60 * 1000 };
};

} // namespace tellwick
