#!/usr/bin/python3
"""The simulated voice stack's supervisor.

The console starts it from its resources folder. It brings the simulated stack
up in the user's home: the floor's state for the `tellwick` tool, the spend
meter on loopback. Only one runs per home; it leaves when its home's stack
folder disappears, when TELLWICK_SIM_LIFETIME seconds have passed, or on
SIGTERM.
"""

import fcntl
import os
import signal
import sys
import time

ENGINE = os.environ.get("TELLWICK_ENGINE") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "engine")
sys.path.insert(0, ENGINE)

import simhistory  # noqa: E402
import simhome  # noqa: E402
import simmeter  # noqa: E402
import simscenes  # noqa: E402

TICK = 0.25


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


def main():
    lock = take_lock()
    if lock is None:
        return 0  # another supervisor already runs for this home

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(True))
    lifetime = float(os.environ.get("TELLWICK_SIM_LIFETIME", "0") or 0)

    model = simmeter.SpendModel()
    meter = None
    port = int(os.environ.get("TW_SIM_METER_PORT", "8799"))
    if os.environ.get("TW_SIM_METER", "on") != "off":
        try:
            meter = simmeter.MeterServer(model, port).start()
        except OSError as error:
            say("spend meter not started on port %d: %s" % (port, error))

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
        time.sleep(TICK)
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
        model.advance(elapsed, floor["working"] and not controls.get("hushed", False))
        simhome.update_state(
            supervisor_pid=os.getpid(),
            heartbeat=time.time(),
            holder=floor["holder"],
            present=floor["present"],
            meter_requests=meter.requests if meter else 0,
        )

    if meter:
        meter.stop()
    simhome.update_state(heartbeat=0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
