#!/usr/bin/env bash
# Runs the built console on a virtual display, in a scratch home, against the
# simulated voice stack (which starts the glow overlay), and saves screenshots
# of what they show into build/screenshots/demo/. Used by run.sh when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELLWICK_BUILD_DIR:-$root/build}
source "$root/scripts/lib/session.sh"

shots="$build/screenshots/demo"
home="$build/demo-home"
rm -rf "$shots" "$home"
mkdir -p "$shots" "$home"
cleanup() {
    # The supervisor outlives the console by design; the demo stops it.
    local supervisor
    supervisor=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("supervisor_pid", ""))' \
        "$home/.quillet-tts/sim/state.json" 2>/dev/null || true)
    [ -n "$supervisor" ] && kill "$supervisor" 2>/dev/null
    session_stop
}
trap cleanup EXIT

session_start_display 1600x1000
session_start_wm
session_start_bus
# A compositor, as on a desktop, so the glow overlay blends with what is below.
picom --backend xrender --no-fading-openclose >/dev/null 2>&1 &
SESSION_PIDS+=($!)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TELLWICK_HOME="$home" TW_SIM_METER_PORT="$port" TW_TOKENS_URL="http://127.0.0.1:$port/" TELLWICK_SIM_LIFETIME=600
tool="$build/share/tellwick/skill/bin/tellwick"

echo "Tellwick on virtual display $DISPLAY, home $home; screenshots of each step:"
/usr/bin/python3 "$root/scripts/demo_tour.py" "$build" "$home" "$shots"
echo "The voice stack the console started says:"
"$tool" status | sed 's/^/    /'
echo "Screenshots are in $shots"
