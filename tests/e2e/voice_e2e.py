#!/usr/bin/python3
"""The real voice stack on the virtual display with a real sound server:
the built daemon speaking with eSpeak NG into the session's null sink,
recorded from its monitor. Three agents asking at once are heard one after
another in the order they asked, never over each other, and kept in the
history in that order with their clips; the real overlay glows while an
agent speaks, and its "Interrupt & Reply" stops the voice, ends that
agent's say as interrupted and listens: the user's words, played into the
session's microphone, appear on the overlay's panel, its "Send now" hands
them to the agent's Stop hook, once, and the glow goes."""

import array
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import glow_e2e as glow  # noqa: E402

BUILD = sys.argv[1]
RATE = 16000
FRAME = RATE // 100  # 10 ms


class Home:
    """A scratch home for the real stack: the overlay's Program needs only
    these three."""

    def __init__(self):
        self.build = BUILD
        self.path = tempfile.mkdtemp(prefix="tellwick-voice-")
        run = os.path.join(self.path, "run")
        os.makedirs(run, mode=0o700)
        self.socket = os.path.join(run, "floor.sock")
        self.env = dict(os.environ, TELLWICK_HOME=self.path, XDG_CONFIG_HOME=os.path.join(self.path, ".config"),
                        TELLWICK_FLOOR_SOCKET=self.socket, TELLWICK_VOICE="system",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.env.pop("TELLWICK_AGENT_ID", None)
        self.env.pop("QT_QPA_PLATFORM", None)

    def file(self, *parts):
        return os.path.join(self.path, *parts)


def tool(home, *args):
    return subprocess.run([os.path.join(BUILD, "bin", "tellwick"), *args], env=home.env, capture_output=True, text=True)


def say(home, agent, label, text):
    return subprocess.Popen([os.path.join(BUILD, "bin", "tellwick"), "say", "--agent", agent, "--label", label, text],
                            env=home.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def status(home):
    return tool(home, "status").stdout


def active_seconds(samples, rate):
    """Time during which the sound is above a quiet floor, in 10 ms frames."""
    frame = rate // 100
    active = 0
    for start in range(0, len(samples) - frame + 1, frame):
        chunk = samples[start:start + frame]
        if sum(s * s for s in chunk) / frame > 300 ** 2:
            active += 1
    return active / 100


def wav_samples(path):
    with wave.open(path) as clip:
        assert clip.getsampwidth() == 2 and clip.getnchannels() == 1, path
        return array.array("h", clip.readframes(clip.getnframes())), clip.getframerate()


def recorded(path):
    with open(path, "rb") as raw:
        data = raw.read()
    return array.array("h", data[:len(data) // 2 * 2])


def main():
    desktop.require_display()
    if subprocess.run(["pactl", "info"], capture_output=True).returncode != 0:
        print("no sound server: run under scripts/test.sh", file=sys.stderr)
        sys.exit(1 if os.environ.get("TELLWICK_REQUIRE_AUDIO") == "1" else desktop.SKIP)
    sink = subprocess.run(["pactl", "get-default-sink"], capture_output=True, text=True, check=True).stdout.strip()
    home = Home()
    log = open(home.file("tellwickd.log"), "ab")
    daemon = subprocess.Popen([os.path.join(BUILD, "bin", "tellwickd")], env=home.env, stdout=log, stderr=log)
    recording = home.file("monitor.raw")
    recorder = subprocess.Popen(["parec", "-d", sink + ".monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
                                 "--raw", "--latency-msec=20"], stdout=open(recording, "wb"), stderr=subprocess.DEVNULL)
    picom = glow.start_picom()
    overlay = None
    passed = False
    try:
        desktop.wait_for("the floor daemon", lambda: os.path.exists(home.socket))
        check = tool(home, "check").stdout
        assert "floor: up" in check and "voice: system" in check, check
        overlay = desktop.Program(home, "TellwickGlow", home.socket)
        width, _ = glow.root_size()

        # Three agents, each asking once the one before is in line.
        sentences = [("agent-ada", "Ada", "The parser now skips lines that were cut off."),
                     ("agent-bea", "Bea", "All forty tests pass on the second machine."),
                     ("agent-cal", "Cal", "The release notes are ready for review.")]
        says = []
        for agent, label, text in sentences:
            says.append(say(home, agent, label, text))
            desktop.wait_for("%s in line" % label, lambda label=label: label in status(home), timeout=10, interval=0.02)
        glow.shot_until("voice-talking", [(width // 2, 4, glow.cyan)])
        for process in says:
            out, err = process.communicate(timeout=60)
            assert process.returncode == 0, (process.returncode, out, err)

        # The history is written on a thread of the daemon's own, just after
        # each say has had its answer.
        history_log = home.file(".config", "quillet", "history", "history.jsonl")
        desktop.wait_for("three history lines",
                         lambda: os.path.exists(history_log) and len(open(history_log).readlines()) == 3)
        history = [json.loads(line) for line in open(history_log)]
        assert [item["label"] for item in history] == ["Ada", "Bea", "Cal"], history
        assert [item["text"] for item in history] == [text for _, _, text in sentences]
        clips = sum(active_seconds(*wav_samples(item["clips"][0])) for item in history)
        desktop.wait_for("the speech recorded", lambda: active_seconds(recorded(recording), RATE) >= 0.9 * clips)
        heard = active_seconds(recorded(recording), RATE)
        # Two voices at once would overlap, and the monitor would hear less
        # sound than the three clips hold between them.
        assert clips > 3 and heard >= 0.9 * clips, (heard, clips)

        # Interrupt & Reply: the voice stops, the agent hears it was cut short.
        long_text = " ".join("Sentence number %d of a long report that nobody will hear to the end." % n for n in range(12))
        before = len(recorded(recording))
        speaking = say(home, "agent-dee", "Dee", long_text)
        # Dee holds the floor and is heard before the button is pressed: a
        # press while the floor is still free would barge in on nobody.
        desktop.wait_for("Dee holding the floor", lambda: "holder: Dee" in status(home), interval=0.02)
        desktop.wait_for("Dee heard", lambda: active_seconds(recorded(recording)[before:], RATE) > 0.3, interval=0.02)
        overlay_button = overlay.wait("push button", "Interrupt & Reply", timeout=20)
        clicked = len(recorded(recording))
        desktop.click(overlay_button)
        out, err = speaking.communicate(timeout=10)
        assert speaking.returncode == 4, (speaking.returncode, out, err)
        glow.shot_until("voice-barge", [(width // 2, 4, glow.green)])
        # A second after the click, the monitor has been quiet for its last
        # 400 ms.
        desktop.wait_for("a second of recording", lambda: len(recorded(recording)) > clicked + RATE)
        tail = recorded(recording)[-RATE * 4 // 10:]
        assert active_seconds(tail, RATE) == 0, active_seconds(tail, RATE)

        # The user answers into the session's microphone (the sink's
        # monitor is its default source): words reach the overlay's panel,
        # its Send now hands them to Dee, and the glow goes.
        answer = home.file("answer.wav")
        subprocess.run(["espeak-ng", "-w", answer, "Please run the tests again, then open the parser and look at the "
                        "lines that were cut off, and tell me what you find there."], check=True)
        player = subprocess.Popen(["paplay", answer])
        send = overlay.wait("push button", "Send now", timeout=20)
        live = json.load(open(home.file(".quillet-tts", "live_transcript.json")))
        assert live["active"] and live["phase"] == "listening" and (live["committed"] or live["partial"]), live
        glow.shot_until("voice-listening", [(width // 2, 4, glow.green)])
        desktop.click(send)
        player.terminate()
        desktop.wait_for("the floor free again", lambda: "floor: free" in status(home))
        glow.shot_until("voice-replied", [(width // 2, 4, lambda colour: not glow.green(colour))])
        sent = json.load(open(home.file(".quillet-tts", "live_transcript.json")))
        assert not sent["active"] and sent["phase"] == "sending" and sent["committed"], sent

        # Dee's Stop hook is handed the words as its next instruction, with
        # the note that its answer was cut short, once.
        hook_env = dict(home.env, TELLWICK_AGENT_ID="agent-dee")
        hook_input = json.dumps({"hook_event_name": "Stop", "session_id": "e2e-dee", "stop_hook_active": False})
        hooked = subprocess.run([os.path.join(BUILD, "bin", "tellwick"), "hook", "Stop"], input=hook_input,
                                env=hook_env, capture_output=True, text=True)
        decision = json.loads(hooked.stdout)
        assert decision["decision"] == "block", decision
        assert sent["committed"] in decision["reason"] and "cut short" in decision["reason"], decision
        again = subprocess.run([os.path.join(BUILD, "bin", "tellwick"), "hook", "Stop"], input=hook_input,
                               env=hook_env, capture_output=True, text=True)
        assert again.returncode == 0 and again.stdout.strip() == "", again
        desktop.wait_for("the reply in the history", lambda: any(
            json.loads(line).get("label") == "You" and json.loads(line).get("agent_id") == "agent-dee"
            for line in open(history_log)))

        # hush in the middle of a sentence: what the monitor takes in from
        # 100 ms after the hush is silence.
        speaking = say(home, "agent-eve", "Eve", long_text)
        start = len(recorded(recording))
        desktop.wait_for("Eve heard", lambda: active_seconds(recorded(recording)[start:], RATE) > 0.3, interval=0.02)
        hushed = tool(home, "hush")
        at_hush = len(recorded(recording))
        assert hushed.returncode == 0, hushed
        out, err = speaking.communicate(timeout=10)
        assert speaking.returncode == 4, (speaking.returncode, out, err)
        desktop.wait_for("half a second after the hush", lambda: len(recorded(recording)) > at_hush + RATE // 2)
        after = recorded(recording)[at_hush + RATE // 10:]
        assert active_seconds(after, RATE) == 0, active_seconds(after, RATE)
        assert tool(home, "resume").returncode == 0
        print("voice end to end: three agents in order, %.2f s of speech heard of %.2f s in the clips; "
              "Interrupt & Reply stopped the voice and the reply \"%s\" reached Dee's hook; hush stopped the voice"
              % (heard, clips, sent["committed"]))
        passed = True
    finally:
        if overlay:
            overlay.stop()
        glow.stop_picom(picom)
        recorder.terminate()
        daemon.terminate()
        daemon.wait(10)
        log.close()
        # The home is kept when something failed, for its daemon's log.
        if passed:
            shutil.rmtree(home.path, ignore_errors=True)


if __name__ == "__main__":
    main()
