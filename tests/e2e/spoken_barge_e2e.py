#!/usr/bin/python3
"""Barge by voice through the real daemon, in a room of the test's own in the
session's sound server: speakers (a null sink) whose sound reaches the room
(another null sink) through a loopback, as a loudspeaker's sound reaches a
microphone, and the room's monitor as the microphone. With "barge_by_voice"
in voice.json the daemon loads the echo canceller between them and plays its
voice through it.

An agent's whole answer, its echo at full volume in the room, plays to the
end: its own voice does not barge in. Then, with the speakers at the level a
desk's loudspeakers reach a microphone, the user speaks over the next
answer: the say ends as interrupted, the dictation hears the user out, and
the words wait in the agent's inbox with the note that its answer was cut
short. When the daemon stops, the canceller goes with it."""

import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1]
SKIP = 77
SUFFIX = "_%d" % os.getpid()
LONG_TEXT = ("I looked at the failing test in the parser. The loop that reads nested lists dropped the last "
             "element, so I fixed it and added a test for that case. All the tests pass now.")


def pactl(*args, check=True):
    return subprocess.run(["pactl", *args], capture_output=True, text=True, check=check).stdout.strip()


def wait_for(what, check, timeout=15.0):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def main():
    if subprocess.run(["pactl", "info"], capture_output=True).returncode != 0:
        print("no sound server: run under scripts/test.sh", file=sys.stderr)
        sys.exit(1 if os.environ.get("TELLWICK_REQUIRE_AUDIO") == "1" else SKIP)
    home = tempfile.mkdtemp(prefix="tellwick-spoken-")
    os.chmod(home, 0o700)
    config = os.path.join(home, ".config", "tellwick")
    os.makedirs(config, mode=0o700)
    with open(os.path.join(config, "voice.json"), "w") as settings:
        json.dump({"barge_by_voice": True}, settings)
    os.chmod(os.path.join(config, "voice.json"), 0o600)
    socket_path = os.path.join(home, "floor.sock")
    env = dict(os.environ, TELLWICK_HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               TELLWICK_FLOOR_SOCKET=socket_path, TELLWICK_VOICE="system", TELLWICK_AGENT_ID="agent-ada")
    tellwick = os.path.join(BUILD, "bin", "tellwick")

    def tool(*args):
        return subprocess.run([tellwick, *args], env=env, capture_output=True, text=True)

    speakers, room = "tw_speakers" + SUFFIX, "tw_room" + SUFFIX
    modules = []
    default_sink, default_source = pactl("get-default-sink"), pactl("get-default-source")
    daemon = None
    passed = False
    try:
        for args in (["module-null-sink", "sink_name=" + speakers, "rate=48000"],
                     ["module-null-sink", "sink_name=" + room, "rate=48000"],
                     ["module-loopback", "source=%s.monitor" % speakers, "sink=" + room, "latency_msec=30"]):
            modules.append(pactl("load-module", *args))
        pactl("set-default-sink", speakers)
        pactl("set-default-source", room + ".monitor")
        room_index = next(line.split("\t")[0] for line in pactl("list", "short", "sinks").splitlines()
                          if line.split("\t")[1] == room)

        def loopback_input():
            # index, sink, client, driver, format
            return next((fields[0] for fields in (line.split("\t") for line in
                                                  pactl("list", "short", "sink-inputs").splitlines())
                         if fields[1] == room_index and fields[3] == "module-loopback.c"), None)
        wait_for("the loopback's stream", loopback_input)
        loopback = loopback_input()
        user = os.path.join(home, "user.wav")
        subprocess.run(["espeak-ng", "-w", user, "Stop, wait a moment please."], check=True)

        log = open(os.path.join(home, "tellwickd.log"), "ab")
        daemon = subprocess.Popen([os.path.join(BUILD, "bin", "tellwickd")], env=env, stdout=log, stderr=log)
        wait_for("the floor daemon", lambda: os.path.exists(socket_path))
        check = tool("check").stdout
        assert "barge by voice: on" in check, check
        assert any("module-echo-cancel" in line for line in pactl("list", "short", "modules").splitlines())

        # The agent alone, its echo as loud in the room as it can be: heard
        # to the end.
        pactl("set-sink-input-volume", loopback, "100%")
        alone = tool("say", "--label", "Ada", LONG_TEXT)
        assert alone.returncode == 0, ("its own voice barged in", alone.returncode, alone.stderr)

        # The speakers reach the microphone at the level a desk's
        # loudspeakers do, well below the user's voice; the user speaks
        # over an answer.
        pactl("set-sink-input-volume", loopback, "40%")
        # The canceller learns the quieter room from a short answer, as it has
        # by the time a user talks over one.
        tool("say", "--label", "Ada", "The build is done.")
        say = subprocess.Popen([tellwick, "say", "--label", "Ada", LONG_TEXT], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        wait_for("Ada speaking", lambda: "holder: Ada" in tool("status").stdout)
        time.sleep(1.5)  # the user cuts in once the answer is under way (the watch decides from 1.3 s into it)
        spoke = time.monotonic()
        player = subprocess.Popen(["paplay", "-d", room, user])
        out, err = say.communicate(timeout=10)
        stopped = time.monotonic() - spoke
        player.wait(10)
        assert say.returncode == 4 and "interrupted" in err, (say.returncode, out, err)
        inbox = os.path.join(home, ".quillet-tts", "replies")
        wait_for("the words in Ada's inbox", lambda: glob.glob(os.path.join(inbox, "*.reply")), timeout=20)
        reply = json.load(open(glob.glob(os.path.join(inbox, "*.reply"))[0]))
        assert reply["agent_id"] == "agent-ada" and reply["interrupted"] and reply["text"], reply
        wait_for("the floor free again", lambda: "floor: free" in tool("status").stdout)

        daemon.terminate()
        daemon.wait(15)
        daemon = None
        assert not any("module-echo-cancel" in line for line in pactl("list", "short", "modules").splitlines())
        print("barge by voice: the agent's own voice played to the end; the user's voice stopped the next answer "
              "%.0f ms after the player started, and \"%s\" reached the agent" % (stopped * 1000, reply["text"]))
        passed = True
    finally:
        if daemon:
            daemon.terminate()
            daemon.wait(15)
        pactl("set-default-sink", default_sink, check=False)
        pactl("set-default-source", default_source, check=False)
        for module in reversed(modules):
            pactl("unload-module", module, check=False)
        if passed:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
