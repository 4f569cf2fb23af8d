#pragma once

#include <QMetaType>

namespace glow {

// What the overlay shows: nothing, an agent talking, or the microphone
// listening to the user. The order is part of the contract.
enum class VState {
    idle = 0,
    talking = 1,
    listening = 2,
};

} // namespace glow

Q_DECLARE_METATYPE(glow::VState)
