#!/usr/bin/python3
"""From a barge to listening, through the real daemon.

The session's sound server gets a sink of its own, "tellwick_bench_mic",
whose monitor is the default source: the microphone. A quiet noise plays
into it the whole time, so that a microphone that has opened shows a level.

Listening counts from the moment the barge is sent until the live transcript
file the overlay reads says the dictation is active with a level above zero:
the microphone is open and its sound has gone through voice activity
detection on its way to the recognizer. Three ways side by side:

  warm   an agent is speaking when the user barges (the daemon loads the
         recognizer when a voice starts, so it is ready)
  cold   a daemon that has never heard a voice (it loads the model at the
         barge)
  parec  the simplest alternative: start the sound server's own recorder at
         the barge, until its first bytes

Also the daemon's resident memory at rest, at its peak while listening, and
after it let the model go.

Usage: bench_barge_listen.py BUILD [TRIALS]   (in a session with a sound
server and a bus, as scripts/bench.sh runs it)
"""

import json
import math
import os
import random
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

BUILD = sys.argv[1]
TRIALS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
SINK = "tellwick_bench_mic"
LONG_TEXT = " ".join("Sentence %d of an answer long enough to be cut short." % n for n in range(20))


def pactl(*args):
    return subprocess.run(["pactl", *args], capture_output=True, text=True, check=True).stdout.strip()


def noise_wav(path, seconds):
    rng = random.Random(1)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(16000)
        out.writeframes(b"".join(struct.pack("<h", int(rng.gauss(0, 300))) for _ in range(16000 * seconds)))


class Daemon:
    def __init__(self, home):
        self.home = home
        self.socket = os.path.join(home, "floor.sock")
        self.env = dict(os.environ, TELLWICK_HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        TELLWICK_FLOOR_SOCKET=self.socket, TELLWICK_VOICE="system")
        self.live = os.path.join(home, ".quillet-tts", "live_transcript.json")
        self.shown = []
        self.process = subprocess.Popen([os.path.join(BUILD, "bin", "tellwickd")], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait(lambda: os.path.exists(self.socket), "the daemon")

    @staticmethod
    def wait(check, what, timeout=30):
        deadline = time.monotonic() + timeout
        while not check():
            if time.monotonic() > deadline:
                raise SystemExit("timed out waiting for " + what)
            time.sleep(0.001)

    def request(self, line):
        with socket.socket(socket.AF_UNIX) as client:
            client.connect(self.socket)
            client.sendall(line.encode() + b"\n")
            return client.makefile().readline()

    def state(self):
        return json.loads(self.request('{"op":"status"}'))["status"]["state"]

    def speak(self):
        """An agent starts a long answer; returns once its voice plays."""
        client = socket.socket(socket.AF_UNIX)
        client.connect(self.socket)
        client.sendall(json.dumps({"op": "say", "agent_id": "agent-bench", "label": "Bench",
                                   "text": LONG_TEXT}).encode() + b"\n")
        reader = client.makefile()
        assert json.loads(reader.readline()).get("event") == "speaking"
        return client

    def transcript(self):
        try:
            with open(self.live) as live:
                return json.load(live)
        except (OSError, ValueError):
            return {}

    def listening(self):
        state = self.transcript()
        return state.get("active") and state.get("rms", 0) > 0

    def barge_to_listening(self):
        try:
            os.unlink(self.live)
        except FileNotFoundError:
            pass
        start = time.monotonic()
        self.request('{"op":"barge"}')
        self.wait(lambda: self.transcript().get("active"), "the dictation")
        self.shown.append((time.monotonic() - start) * 1000)
        self.wait(self.listening, "listening")
        took = time.monotonic() - start
        with open(os.path.join(self.home, ".quillet-tts", "listen_clear"), "w") as clear:
            clear.write("clear")
        self.wait(lambda: self.state() == "free", "the floor free again")
        return took * 1000

    def rss_mb(self, field="VmRSS"):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
        return math.nan

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def parec_first_bytes():
    start = time.monotonic()
    recorder = subprocess.Popen(["parec", "-d", SINK + ".monitor", "--format=s16le", "--rate=16000", "--channels=1",
                                 "--raw", "--latency-msec=20"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    recorder.stdout.read(2)
    took = time.monotonic() - start
    recorder.terminate()
    recorder.wait()
    return took * 1000


def summary(values):
    values = sorted(values)
    return "median %6.1f ms  (min %.1f, max %.1f, n=%d)" % (statistics.median(values), values[0], values[-1], len(values))


def main():
    module = pactl("load-module", "module-null-sink", "sink_name=" + SINK, "rate=16000")
    default_source = pactl("get-default-source")
    pactl("set-default-source", SINK + ".monitor")
    scratch = tempfile.mkdtemp(prefix="tellwick-bench-barge-")
    noise = os.path.join(scratch, "noise.wav")
    noise_wav(noise, 20)
    # A short latency, as a real microphone has: a null sink fed with the
    # player's default latency hands its monitor sound in bursts of up to
    # two seconds.
    player = subprocess.Popen(["sh", "-c", "while :; do paplay --latency-msec=20 --device=%s %s; done" % (SINK, noise)],
                              stderr=subprocess.DEVNULL)
    try:
        warm, cold, parec = [], [], []
        rest = peak = None
        for trial in range(TRIALS):
            home = os.path.join(scratch, "cold-%d" % trial)
            os.makedirs(home, mode=0o700)
            daemon = Daemon(home)
            if rest is None:
                rest = daemon.rss_mb()
            cold.append(daemon.barge_to_listening())
            daemon.stop()
        home = os.path.join(scratch, "warm")
        os.makedirs(home, mode=0o700)
        daemon = Daemon(home)
        for trial in range(TRIALS):
            speaker = daemon.speak()
            time.sleep(1.5)  # the user cuts in a moment into the answer
            warm.append(daemon.barge_to_listening())
            speaker.close()
        peak = daemon.rss_mb("VmHWM")
        print("  (warm: the transcript active at all after %s)" % summary(daemon.shown))
        daemon.stop()
        for trial in range(TRIALS):
            parec.append(parec_first_bytes())

        print("barge to listening (the transcript active with a level), %d trials each:" % TRIALS)
        print("  daemon, an agent speaking (model loaded) %s   goal < 150 ms" % summary(warm))
        print("  daemon that never heard a voice          %s" % summary(cold))
        print("  parec started at the barge, first bytes  %s" % summary(parec))
        print("daemon memory: %.1f MB at rest, %.1f MB at its peak while listening   goal < 150 MB" % (rest, peak))
    finally:
        player.terminate()
        player.wait()
        subprocess.run(["pkill", "-f", "paplay --device=" + SINK], check=False)
        pactl("set-default-source", default_source)
        pactl("unload-module", module)


if __name__ == "__main__":
    main()
