#!/usr/bin/env bash
# Builds and runs the benchmarks, printing their figures. Run it on a quiet
# machine; each benchmark prints its spread so the noise is visible. The
# desktop ones run on a private virtual display at 1320x860.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
export TELLWICK_BUILD_DIR=${TELLWICK_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The programs before the work on the desktop's cost, to measure beside these.
baseline=${TELLWICK_BASELINE_DIR:-$("$root/bench/build_baseline.sh")}
cd "$TELLWICK_BUILD_DIR"
echo "== main thread while commands run"; bench/bench_main_thread_stall
echo "== one status poll"; bench/bench_status_poll
echo "== one backdrop frame"; QT_QPA_PLATFORM=offscreen bench/bench_backdrop
echo "== painting the spend home"; QT_QPA_PLATFORM=offscreen bench/bench_spend_paint
echo "== the console's meter and clock timers"; bench/bench_console_cadence "${TELLWICK_BENCH_SECONDS:-30}"
history="$TELLWICK_BUILD_DIR/bench-history"
echo "== a long voice history"; QT_QPA_PLATFORM=offscreen bench/bench_history "$history"
echo "== the spend meter beside ccusage"; /usr/bin/python3 "$root/bench/meter/bench_meter.py" "$TELLWICK_BUILD_DIR"

source "$root/scripts/lib/session.sh"
trap session_stop EXIT
session_start_display 1320x860
session_start_wm
session_start_bus
echo "== the console's CPU, with the X server's, beside the build before the work on its cost"
/usr/bin/python3 "$root/bench/console_cpu.py" "$baseline" "$TELLWICK_BUILD_DIR" "${TELLWICK_BENCH_SECONDS:-30}" "${TELLWICK_BENCH_ROUNDS:-3}"
echo "== the console's start, to its first complete frame on screen"; bench/bench_first_frame bin/Tellwick 7
echo "== the history viewer on the long history, the build before beside this one: memory, first frame, paging"
/usr/bin/python3 "$root/bench/viewer_memory.py" "$TELLWICK_BUILD_DIR" "$history" "$baseline" 5

# The glow overlay on a full-HD screen, with a compositor as on a desktop,
# beside the build of the commit before the work on the desktop's cost.
session_stop
SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tellwick-session-XXXXXX")
session_start_display 1920x1080
session_start_wm
session_start_bus
echo "== the overlay: what the glow costs the desktop (overlay, compositor, X server), the earlier build beside today's"
/usr/bin/python3 "$root/bench/glow_cost.py" "$baseline" "$TELLWICK_BUILD_DIR" "${TELLWICK_BENCH_SECONDS:-60}"
picom --backend xrender --no-fading-openclose >/dev/null 2>&1 &
picom=$!
sleep 1.5
echo "== the overlay: the breath on screen, the earlier build beside today's"
/usr/bin/python3 "$root/bench/glow_look.py" "$baseline" "$TELLWICK_BUILD_DIR" "$TELLWICK_BUILD_DIR/screenshots/glow-look.png"
kill $picom; wait $picom 2>/dev/null || true

# Last, so that no benchmark before it runs with a sound server it would not have.
session_start_sound
echo "== the built-in voice at a null sink: first sound after speak(), silence after a cancel"
bench/bench_voice_latency 10
echo "== the whole voice stack: tellwick say beside espeak-ng, barge and hush to silence, the daemon at rest"
bench/bench_say 10 60
echo "== listening: real-time factor, end of speech to the transcript, memory"
bench/bench_listen 10
echo "== listening through the daemon: from a barge to the microphone heard"
/usr/bin/python3 "$root/bench/voice/bench_barge_listen.py" "$TELLWICK_BUILD_DIR" 15
echo "== barge by speaking: onset to the signal, false barges over a minute of the voice, the echo canceller's CPU"
bench/bench_spoken_barge 10 60
