"""Believable agent usage logs for the simulated stack, in the agents' own
format, for the real spend meter to read: a month and a bit of past turns
at the start, then a turn every few seconds while the scene's agents work.

The logs live in the simulated stack's own folder (two agent folders,
"Work" and "Personal", each one account), never in the user's agent folders,
so a demo run in a real home adds nothing to the user's own spend. The
meter runs with its home in the same place, so its index and its price
list are the shipped ones, not the user's.
"""

import calendar
import ctypes
import json
import os
import random
import signal
import socket
import subprocess
import time
import urllib.request
import uuid

import simhome

ACCOUNTS = ("Work", "Personal")
# Which account each agent of the scenes works for.
ACCOUNT_OF = {"api-refactor": "Work", "test-runner": "Work", "docs-writer": "Personal"}
MODELS = (
    ("claude-opus-4-5-20251101", 0.45),
    ("claude-sonnet-4-5-20250929", 0.40),
    ("claude-haiku-4-5-20251001", 0.15),
)
SECONDS_PER_TURN = (3.0, 7.0)


def agents_dir():
    return os.path.join(simhome.sim_dir(), "agents")


def meter_home():
    return os.path.join(simhome.sim_dir(), "meter-home")


def stamp(moment):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(moment)) + ".%03dZ" % int((moment % 1) * 1000)


class UsageLogs:
    """Writes the turns of the simulated agents."""

    def __init__(self, seed=None):
        self.random = random.Random(seed)
        self.sessions = {}
        self.until_next = self.random.uniform(*SECONDS_PER_TURN)

    def session_file(self, agent):
        if agent not in self.sessions:
            project = os.path.join(agents_dir(), ACCOUNT_OF.get(agent, "Work"), "projects", "-home-sim-" + agent)
            os.makedirs(project, exist_ok=True)
            self.sessions[agent] = (os.path.join(project, str(uuid.UUID(int=self.random.getrandbits(128))) + ".jsonl"),
                                    str(uuid.UUID(int=self.random.getrandbits(128))))
        return self.sessions[agent]

    def turn_lines(self, agent, moment):
        """A prompt or tool result, then the reply that used tokens."""
        path, session = self.session_file(agent)
        rng = self.random
        model = rng.choices([m for m, _ in MODELS], weights=[w for _, w in MODELS])[0]
        write = rng.choice((0, 0, rng.randrange(500, 6000)))
        usage = {"input_tokens": rng.randrange(3, 400), "cache_creation_input_tokens": write,
                 "cache_read_input_tokens": rng.randrange(8000, 60000),
                 "cache_creation": {"ephemeral_5m_input_tokens": write, "ephemeral_1h_input_tokens": 0},
                 "output_tokens": rng.randrange(40, 1500), "service_tier": "standard"}
        common = {"isSidechain": False, "userType": "external", "cwd": "/home/sim/" + agent, "sessionId": session,
                  "version": "2.0.14", "gitBranch": "main"}
        prompt = dict(common, type="user", uuid=str(uuid.UUID(int=rng.getrandbits(128))), timestamp=stamp(moment - 2),
                      message={"role": "user", "content": "Carry on with the next step."})
        reply = dict(common, type="assistant", uuid=str(uuid.UUID(int=rng.getrandbits(128))), timestamp=stamp(moment),
                     requestId="req_%024x" % rng.getrandbits(96),
                     message={"id": "msg_%024x" % rng.getrandbits(96), "type": "message", "role": "assistant",
                              "model": model, "content": [{"type": "text", "text": "Done; moving on."}],
                              "stop_reason": "end_turn", "usage": usage})
        lines = [json.dumps(prompt), json.dumps(reply)]
        if rng.random() < 0.1:
            lines.append(lines[-1])  # one reply, logged once per content block
        return path, lines

    def write(self, agent, moment):
        path, lines = self.turn_lines(agent, moment)
        with open(path, "a") as out:
            out.write("\n".join(lines) + "\n")

    def seed(self, now=None):
        """This month's days so far and the last days of last month, once."""
        if os.path.isdir(agents_dir()):
            return
        now = time.time() if now is None else now
        local = time.localtime(now)
        month_start = time.mktime((local.tm_year, local.tm_mon, 1, 0, 0, 0, 0, 0, -1))
        last_month = (local.tm_year - 1, 12) if local.tm_mon == 1 else (local.tm_year, local.tm_mon - 1)
        days_back = calendar.monthrange(*last_month)[1]
        start = max(month_start - 3 * 86400, now - (days_back + 3) * 86400)
        moment = start
        batches = {}
        while moment < now - 120:
            agent = self.random.choice(tuple(ACCOUNT_OF))
            path, lines = self.turn_lines(agent, moment)
            batches.setdefault(path, []).extend(lines)
            # Busy hours and quiet ones, some ten dollars a day.
            moment += self.random.expovariate(1 / 360.0)
        for path, lines in batches.items():
            with open(path, "a") as out:
                out.write("\n".join(lines) + "\n")

    def advance(self, seconds, working, present):
        """Lets time pass: while agents work, one of them finishes a turn now and then."""
        if not working or not present:
            return
        self.until_next -= seconds
        while self.until_next <= 0:
            self.write(self.random.choice(present), time.time())
            self.until_next += self.random.uniform(*SECONDS_PER_TURN)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _end_with_parent():
    """Run in the child before it starts: a supervisor that is killed outright
    takes its meter with it (Linux's parent-death signal)."""
    try:
        ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except OSError:
        pass


class RealMeter:
    """The built TellwickMeter over the simulated logs, on a port of its own;
    the simulated stack's endpoint passes its answers on."""

    def __init__(self, program, log):
        self.port = free_port()
        folders = ",".join(os.path.join(agents_dir(), name) for name in ACCOUNTS)
        env = dict(os.environ, TELLWICK_HOME=meter_home(), CLAUDE_CONFIG_DIR=folders)
        os.makedirs(meter_home(), exist_ok=True)
        self.process = subprocess.Popen([program, "--port", str(self.port)], env=env, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=log, preexec_fn=_end_with_parent)

    def snapshot_bytes(self, timeout=2.0):
        with urllib.request.urlopen("http://127.0.0.1:%d/" % self.port, timeout=timeout) as answer:
            return answer.read()

    def wait_ready(self, seconds=10.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                self.snapshot_bytes(0.5)
                return True
            except OSError:
                time.sleep(0.05)
        return False

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_real_meter(program):
    """The real meter, seeded logs and all, or None when it cannot run."""
    if not os.access(program, os.X_OK):
        return None
    log = open(os.path.join(simhome.sim_dir(), "meter.log"), "ab")
    meter = RealMeter(program, log)
    if meter.wait_ready():
        return meter
    meter.stop()
    return None
