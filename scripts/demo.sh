#!/usr/bin/env bash
# Runs the built console on a virtual display, in a scratch home, against the
# simulated voice stack, and saves screenshots of what it shows into
# build/screenshots/. Used by run.sh when there is no display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELLWICK_BUILD_DIR:-$root/build}
source "$root/scripts/lib/session.sh"

shots="$build/screenshots"
home="$build/demo-home"
rm -rf "$shots" "$home"
mkdir -p "$shots" "$home"
console=
cleanup() {
    [ -n "$console" ] && kill "$console" 2>/dev/null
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
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TELLWICK_HOME="$home" TW_SIM_METER_PORT="$port" TW_TOKENS_URL="http://127.0.0.1:$port/" TELLWICK_SIM_LIFETIME=600
tool="$build/share/tellwick/skill/bin/tellwick"

shot() {
    import -display "$DISPLAY" -window root "$shots/$1.png"
    echo "  $shots/$1.png: $2"
}

echo "Tellwick on virtual display $DISPLAY, home $home"
"$build/bin/Tellwick" &
console=$!
sleep 4
shot 01-first-start "the console on its first start"
echo "The voice stack the console started says:"
"$tool" status | sed 's/^/    /'
echo "The spend meter on port $port says:"
python3 -c 'import json,sys,urllib.request; d=json.load(urllib.request.urlopen(sys.argv[1])); print("    month %s: $%.2f, live %s" % (d["month_key"], d["month"], d["live"]))' "$TW_TOKENS_URL"
echo "Screenshots are in $shots"
