# Sourced by the run and test scripts: starts a private desktop session for
# the programs (virtual display, session bus, sound server with a null sink)
# and stops it again. Everything it starts is recorded in SESSION_PIDS.

SESSION_PIDS=()
SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tellwick-session-XXXXXX")

session_stop() {
    local pid
    for pid in "${SESSION_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${SESSION_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    SESSION_PIDS=()
    rm -rf "$SESSION_DIR"
}

# session_wait SECONDS COMMAND...: retries until the command succeeds.
session_wait() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
}

# session_fail MESSAGE LOG: says what did not start, with its log, on both
# streams (a CI log may keep only one of them), and fails.
session_fail() {
    { echo "session: $1"; [ -f "$2" ] && sed 's/^/    /' "$2"; } | tee /dev/stderr
    return 1
}

# A virtual X display of the given size (default 1920x1200). Xvfb picks a free
# display number itself and reports it once it accepts connections; stale
# locks of servers that died are cleared by it. -noreset: by default the
# server resets when its last client leaves, and a client connecting during
# that reset (the window manager right after the probe) is refused.
session_start_display() {
    local size=${1:-1920x1200} number=""
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset +extension RANDR \
        3>"$SESSION_DIR/display" >"$SESSION_DIR/xvfb.log" 2>&1 &
    SESSION_PIDS+=($!)
    local deadline=$((SECONDS + 30))
    until number=$(head -n1 "$SESSION_DIR/display" 2>/dev/null) && [ -n "$number" ]; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "${SESSION_PIDS[-1]}" 2>/dev/null; then
            session_fail "Xvfb did not start" "$SESSION_DIR/xvfb.log"
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=":$number"
    # Benchmarks count the X server's CPU too.
    export TELLWICK_X_SERVER_PID=${SESSION_PIDS[-1]}
    session_wait 30 xdpyinfo -display "$DISPLAY" || session_fail "Xvfb on $DISPLAY does not answer" "$SESSION_DIR/xvfb.log"
}

# A window manager, so windows get focus, minimise and stack as on a desktop.
session_start_wm() {
    openbox --sm-disable >"$SESSION_DIR/openbox.log" 2>&1 &
    SESSION_PIDS+=($!)
    session_wait 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        session_fail "openbox did not start on $DISPLAY" "$SESSION_DIR/openbox.log"
}

# A private session bus for notifications and the file manager.
session_start_bus() {
    local address
    address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$SESSION_DIR/dbus.pid" 2>"$SESSION_DIR/dbus.log") ||
        session_fail "the session bus did not start" "$SESSION_DIR/dbus.log"
    SESSION_PIDS+=("$(cat "$SESSION_DIR/dbus.pid")")
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# A PulseAudio server whose default sink is a null sink, tw_null, whose
# monitor can be recorded. norewinds keeps the monitor's copy of the start of
# each new stream.
session_start_sound() {
    export XDG_RUNTIME_DIR="$SESSION_DIR/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    pulseaudio --daemonize=no --exit-idle-time=-1 --use-pid-file=no -n \
        --load="module-null-sink sink_name=tw_null rate=44100 norewinds=1" \
        --load="module-native-protocol-unix" >"$SESSION_DIR/pulse.log" 2>&1 &
    SESSION_PIDS+=($!)
    session_wait 30 pactl info || session_fail "PulseAudio did not start" "$SESSION_DIR/pulse.log"
    pactl set-default-sink tw_null
    pactl set-sink-volume tw_null 100%
}
