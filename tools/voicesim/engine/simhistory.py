"""The simulated voice stack's history: what each agent said, as the history
viewer reads it (history.jsonl and heard.json under the history folder), a
short synthesized clip per utterance, and the reply script the viewer hands
replies to, which records what it was asked."""

import json
import math
import os
import random
import struct
import time
import uuid
import wave

import simhome

SENTENCES = (
    "The refactor is done and every test passes. I moved the parser into its own module.",
    "I found the flaky test: it raced the file watcher. Fixed with a proper wait.",
    "Build is green on all three targets. Ready for your review when you have a minute.",
    "I need your approval to run the database migration on staging.",
    "The docs now cover the new configuration keys, with an example for each.",
    "Two endpoints still return the old error shape. Shall I change them too?",
    "Benchmarks are in: the new cache cuts the median request time by forty percent.",
    "I rolled back the dependency bump; it broke the Windows build.",
    "Coverage went from seventy one to eighty four percent on the billing module.",
    "The release notes are drafted. I left the version number for you to pick.",
    "Search now ranks exact matches first. I added tests for the tie-breaks.",
    "Done. I also removed the dead feature flag we talked about yesterday.",
)

AGENTS = (
    ("agent-7f3a", "Claude (api-refactor)", "api", "PAY-231"),
    ("agent-19c2", "Claude (docs)", "docs", "DOC-88"),
    ("agent-c41d", "Claude (test-runner)", "ci", "CI-412"),
)


def history_dir():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(simhome.home(), ".config")
    return os.path.join(config, "quillet", "history")


def reply_script_path():
    return os.path.join(simhome.stack_dir(), "tellwick_reply.sh")


def write_reply_script():
    """The script the viewer runs with an agent id and an utterance id."""
    log = os.path.join(simhome.sim_dir(), "replies.log")
    script = (
        "#!/bin/bash\n"
        "# The simulated voice stack's reply script: records who was answered.\n"
        'mkdir -p "%s"\n'
        'printf "%%s %%s %%s\\n" "$(date +%%s)" "$1" "$2" >> "%s"\n' % (os.path.dirname(log), log)
    )
    simhome.write_atomically(reply_script_path(), script, 0o755)


def synthesize_clip(path, seconds, seed):
    """A short voice-like sound: a wandering pitch with syllable-shaped
    bursts, 22 050 Hz, 16-bit mono."""
    rate = 22050
    rng = random.Random(seed)
    pitch = rng.uniform(110, 190)
    frames = []
    t = 0.0
    total = int(seconds * rate)
    syllable_end = 0
    amplitude = 0.0
    phase = 0.0
    for i in range(total):
        if i >= syllable_end:
            syllable_end = i + int(rng.uniform(0.09, 0.22) * rate)
            amplitude = rng.choice((0.0, 0.35, 0.5, 0.6))
            pitch *= rng.uniform(0.94, 1.06)
        position = 1.0 - (syllable_end - i) / (0.22 * rate)
        envelope = amplitude * math.sin(math.pi * min(1.0, max(0.0, position)))
        phase += 2 * math.pi * pitch / rate
        sample = envelope * (math.sin(phase) + 0.5 * math.sin(2 * phase) + 0.25 * math.sin(3 * phase)) / 1.75
        frames.append(struct.pack("<h", int(max(-1.0, min(1.0, sample)) * 32767)))
        t += 1.0 / rate
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(b"".join(frames))


def append(agent, text=None, ts=None, rng=None):
    """Adds one utterance of an agent, with its clip, and marks all but the
    three newest as heard."""
    rng = rng or random.Random()
    agent_id, label, session, working_on = agent
    folder = history_dir()
    utterance_id = str(uuid.UUID(int=rng.getrandbits(128)))
    clip = os.path.join(folder, "clips", utterance_id + ".wav")
    synthesize_clip(clip, rng.uniform(1.0, 2.2), utterance_id)
    record = {
        "id": utterance_id,
        "ts": round(ts if ts is not None else time.time(), 3),
        "agent_id": agent_id,
        "label": label,
        "working_on": working_on,
        "session": session,
        "text": text or rng.choice(SENTENCES),
        "clips": [clip],
    }
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "history.jsonl"), "a", encoding="utf-8") as log:
        log.write(json.dumps(record) + "\n")
    mark_heard(keep_unheard=3)
    return record


def mark_heard(keep_unheard):
    folder = history_dir()
    ids = []
    try:
        with open(os.path.join(folder, "history.jsonl"), encoding="utf-8") as log:
            for line in log:
                try:
                    ids.append((json.loads(line)["ts"], json.loads(line)["id"]))
                except (ValueError, KeyError, TypeError):
                    continue
    except OSError:
        return
    ids.sort()
    heard = [utterance_id for _, utterance_id in ids[: max(0, len(ids) - keep_unheard)]]
    simhome.write_atomically(os.path.join(folder, "heard.json"), json.dumps(heard), 0o644)


def seed(count, now=None):
    """A believable past: count utterances over the last hours."""
    rng = random.Random(20251203)
    now = now if now is not None else time.time()
    for i in range(count):
        append(rng.choice(AGENTS), ts=now - (count - i) * rng.uniform(240, 900), rng=rng)
