#!/usr/bin/python3
"""The simulated voice stack's supervisor.

The console starts it from its resources folder. It brings the simulated stack
up in the user's home: the floor's state for the `tellwick` tool, the floor
server's socket and the live transcript for the glow overlay, the spend meter
on loopback. With TW_SIM_GLOW=on it also starts the overlay from the build's
bin/ folder, as a real stack starts its own. Only one runs per home; it
leaves when its home's stack folder disappears, when TELLWICK_SIM_LIFETIME
seconds have passed, or on SIGTERM.
"""

import fcntl
import os
import signal
import subprocess
import sys
import time

ENGINE = os.environ.get("TELLWICK_ENGINE") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "engine")
sys.path.insert(0, ENGINE)

import simfloor  # noqa: E402
import simhistory  # noqa: E402
import simhome  # noqa: E402
import simmeter  # noqa: E402
import simscenes  # noqa: E402
import simusage  # noqa: E402

TICK = 0.25
BARGE_TICK = 0.1
# A barge the overlay asked for ends by itself when nobody sends or clears.
USER_BARGE_SECONDS = 25.0


def say(message):
    sys.stderr.write("voicesim: %s\n" % message)
    sys.stderr.flush()


def take_lock():
    os.makedirs(simhome.sim_dir(), exist_ok=True)
    handle = open(os.path.join(simhome.sim_dir(), "supervisor.lock"), "w")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        return None
    return handle


def registry_of(present):
    """The floor server's registry: a label for each present agent. Ids that
    look like "agent-..." have no label, as with an agent that never named
    itself."""
    return [{"agent_id": name, "label": "Claude (%s)" % name} for name in present if not name.startswith("agent-")]


def start_overlay(socket_path):
    """The built overlay beside this build's share folder, when asked for."""
    if os.environ.get("TW_SIM_GLOW", "off") != "on":
        return None
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    program = os.path.join(build, "bin", "TellwickGlow")
    if not os.access(program, os.X_OK):
        say("no overlay at %s" % program)
        return None
    log = open(os.path.join(simhome.sim_dir(), "glow.log"), "ab")
    return subprocess.Popen([program, socket_path], stdout=log, stderr=log, stdin=subprocess.DEVNULL)


def meter_program():
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return os.path.join(build, "bin", "TellwickMeter")


def main():
    lock = take_lock()
    if lock is None:
        return 0  # another supervisor already runs for this home

    simhome.update_state(supervisor_pid=os.getpid())  # first, so that it can be stopped at once
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
    lifetime = float(os.environ.get("TELLWICK_SIM_LIFETIME", "0") or 0)

    floor = simfloor.Floor()
    server = None
    if os.environ.get("TW_SIM_FLOOR", "on") != "off":
        try:
            server = simfloor.FloorServer(floor).start()
        except OSError as error:
            say("floor server not started: %s" % error)
    overlay = start_overlay(server.path) if server else None
    # The meter last: a first start writes a month of logs for it to read.
    model = simmeter.SpendModel()
    meter = None
    real_meter = None
    usage = None
    port = int(os.environ.get("TW_SIM_METER_PORT", "8799"))
    meter_mode = os.environ.get("TW_SIM_METER", "on")
    if meter_mode != "off":
        if meter_mode != "sim":
            usage = simusage.UsageLogs()
            usage.seed()
            real_meter = simusage.start_real_meter(meter_program())
            if real_meter is None:
                say("no real spend meter at %s: invented figures instead" % meter_program())
                usage = None
        try:
            meter = simmeter.MeterServer(model, port, source=real_meter.snapshot_bytes if real_meter else None).start()
        except OSError as error:
            say("spend meter not started on port %d: %s" % (port, error))

    barge = None
    barge_scripted = False
    barge_step = None

    simhistory.write_reply_script()
    if not os.path.exists(os.path.join(simhistory.history_dir(), "history.jsonl")):
        simhistory.seed(12)
    scenes = simscenes.ScenePlayer(simhome.overrides().get("scene", "demo"))
    agents = {agent[0]: agent for agent in simhistory.AGENTS}
    previous_holder = None
    say("supervisor up in %s%s" % (simhome.home(), ", meter on http://127.0.0.1:%d/" % port if meter else ""))

    started = time.monotonic()
    last = started
    lock_path = os.path.join(simhome.sim_dir(), "supervisor.lock")
    while not stopping:
        time.sleep(BARGE_TICK if barge else TICK)
        now = time.monotonic()
        elapsed, last = now - last, now
        if lifetime and now - started > lifetime:
            break
        if not os.path.exists(lock_path):
            break  # the home went away (a test cleaned up)

        scenes.select(simhome.overrides().get("scene", "demo"))
        scenes.advance(elapsed)
        floor = scenes.current()
        # An agent that gives the floor back has said something: it goes
        # into the history.
        if previous_holder and previous_holder != floor["holder"]:
            simhistory.append(agents.get(previous_holder, ("agent-" + previous_holder, previous_holder, previous_holder, "")))
        previous_holder = floor["holder"]
        controls = simhome.controls()
        if controls.get("speaking_until", 0) > time.time():
            floor["holder"] = "Tellwick"

        # The user barging in: scripted by the scene, or asked for by the
        # overlay while an agent holds the floor.
        step = (scenes.scene, scenes.turns)
        if floor["floor"] == "barge" and barge_step != step:
            barge, barge_scripted, barge_step = simfloor.Barge(now), True, step
        elif barge and barge_scripted and floor["floor"] != "barge":
            barge = None
        if server and server.floor.take_barge_requests() and floor["holder"] and not barge:
            barge, barge_scripted, barge_step = simfloor.Barge(now), False, step
        if barge and not barge_scripted and now - barge.started > USER_BARGE_SECONDS:
            barge = None
        for name, act in (("listen_stop", "send"), ("listen_clear", "clear")):
            content = simfloor.take_control(name)
            if content is not None:
                simhome.update_state(**{"control_" + name: content})
                if barge:
                    getattr(barge, act)(now)
        if barge:
            transcript = barge.transcript(now)
            simfloor.write_transcript(transcript)
            if transcript["silence_progress"] >= 1.0:
                barge.send(now)  # the silence timer ran out: the words go
            if barge.finished(now):
                barge = None
                if barge_scripted:
                    scenes.left = 0.0  # the words went to the agent: its turn is over
                simfloor.write_transcript(dict(simfloor.Barge(now).transcript(now), active=False, phase="waiting",
                                               committed="", partial="", text=""))
        if barge:
            floor_state = "barge"
        elif floor["holder"]:
            floor_state = "held"
        else:
            floor_state = "free"
        if server:
            server.floor.set(floor_state, floor["holder"], registry_of(floor["present"]))
        working = floor["working"] and not controls.get("hushed", False)
        model.advance(elapsed, working)
        if usage:
            usage.advance(elapsed, working, floor["present"])
        simhome.update_state(
            supervisor_pid=os.getpid(),
            heartbeat=time.time(),
            holder=floor["holder"],
            present=floor["present"],
            meter_requests=meter.requests if meter else 0,
            floor_requests=server.requests if server else 0,
        )

    if meter:
        meter.stop()
    if real_meter:
        real_meter.stop()
    if server:
        server.stop()
    if overlay:
        overlay.terminate()
    if os.path.exists(lock_path):  # a home that went away stays away
        simhome.update_state(heartbeat=0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
