#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console. The console starts
# the voice stack's supervisor from its resources folder; in a build that is
# the simulated voice stack, which brings up the tool's floor, the floor
# server, the spend meter and the glow overlay (TellwickGlow), as a real
# stack starts its own. On a machine without a display, runs the product on a virtual
# display instead and saves screenshots (scripts/demo.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export TELLWICK_BUILD_DIR=${TELLWICK_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh" run
"$root/scripts/build.sh"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${TELLWICK_HEADLESS:-0}" != 1 ]; then
    echo "Starting Tellwick from $TELLWICK_BUILD_DIR/bin (voice stack: $TELLWICK_BUILD_DIR/share/tellwick)."
    export TW_SIM_GLOW=${TW_SIM_GLOW:-on}
    exec "$TELLWICK_BUILD_DIR/bin/Tellwick"
fi
exec "$root/scripts/demo.sh"
