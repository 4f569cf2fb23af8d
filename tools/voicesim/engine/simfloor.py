"""The simulated floor server and live transcript.

The floor server answers the glow overlay on a Unix socket: one JSON line in
({"op": "status"} or {"op": "barge"}), one JSON line out. What it says comes
from the supervisor's floor (who holds it, whether the user barges in); how
it says it can be spoiled on purpose for tests with the override
"floor_reply": "normal", "silent" (never answers), "garbage" (not JSON),
"endless" (bytes without a newline until the client gives up) or "split"
(the reply in small pieces).

While the user barges in, the live transcript file gets the words the
simulated user is saying, a few a second, with the input level and the
silence timer, until the overlay asks to send (listen_stop) or to clear
(listen_clear), which it does through files in the stack's folder.
"""

import json
import math
import os
import socket
import threading
import time

import simhome

SENTENCE = (
    "Hold on, before you merge that, rename the flag to use_fast_path and note the migration in the changelog"
).split()
WORDS_PER_SECOND = 2.6
SENDING_SECONDS = 1.2


def socket_path():
    return os.environ.get("TW_SIM_FLOOR_SOCKET") or os.path.join(simhome.stack_dir(), "floor.sock")


def live_path():
    return os.environ.get("TELLWICK_LIVE_FILE") or os.path.join(simhome.stack_dir(), "live_transcript.json")


class Floor:
    """What the floor server reports, shared between the supervisor's loop
    and the server's connections."""

    def __init__(self):
        self.lock = threading.Lock()
        self.state = "free"
        self.holder = None
        self.registry = []
        self.barge_requests = 0

    def set(self, state, holder, registry):
        with self.lock:
            self.state, self.holder, self.registry = state, holder, registry

    def status(self):
        with self.lock:
            status = {"state": self.state, "registry": list(self.registry)}
            if self.holder:
                status["holder"] = self.holder
            return {"ok": True, "status": status}

    def request_barge(self):
        with self.lock:
            self.barge_requests += 1

    def take_barge_requests(self):
        with self.lock:
            count, self.barge_requests = self.barge_requests, 0
            return count


class FloorServer:
    def __init__(self, floor, path=None):
        self.floor = floor
        self.path = path or socket_path()
        self.requests = 0
        self.stopping = False
        try:
            os.unlink(self.path)
        except OSError:
            pass
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        os.chmod(self.path, 0o600)
        self.listener.listen(16)
        self.listener.settimeout(0.5)

    def start(self):
        threading.Thread(target=self._serve, name="floor", daemon=True).start()
        return self

    def stop(self):
        self.stopping = True
        self.listener.close()
        try:
            os.unlink(self.path)
        except OSError:
            pass

    def _serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        with connection:
            connection.settimeout(2.0)
            request = b""
            try:
                while b"\n" not in request and len(request) < 4096:
                    chunk = connection.recv(1024)
                    if not chunk:
                        break
                    request += chunk
            except OSError:
                return
            self.requests += 1
            try:
                op = json.loads(request.decode("utf-8")).get("op")
            except (ValueError, AttributeError, UnicodeDecodeError):
                op = None
            if op == "barge":
                self.floor.request_barge()
                reply = {"ok": True}
            elif op == "status":
                reply = self.floor.status()
            else:
                reply = {"ok": False, "error": "unknown op"}
            self._send(connection, (json.dumps(reply) + "\n").encode("utf-8"))

    def _send(self, connection, data):
        mode = simhome.overrides().get("floor_reply", "normal")
        try:
            if mode == "silent":
                connection.settimeout(10.0)
                connection.recv(1)  # until the client gives up
            elif mode == "garbage":
                connection.sendall(b"\x00\xffnot json at all\n")
            elif mode == "endless":
                block = b"x" * 65536
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline:
                    connection.sendall(block)
            elif mode == "split":
                for start in range(0, len(data), 7):
                    connection.sendall(data[start:start + 7])
                    time.sleep(0.01)
            else:
                connection.sendall(data)
        except OSError:
            pass


class Barge:
    """The user talking over an agent: words arrive, the silence timer runs
    after the last one, then the words are sent or cleared."""

    def __init__(self, now):
        self.started = now
        self.cleared_at = now
        self.sending_since = None

    def clear(self, now):
        self.cleared_at = now

    def send(self, now):
        if self.sending_since is None:
            self.sending_since = now

    def finished(self, now):
        return self.sending_since is not None and now - self.sending_since >= SENDING_SECONDS

    def transcript(self, now):
        spoken = now - self.cleared_at
        words = min(len(SENTENCE), int(spoken * WORDS_PER_SECOND))
        settled = max(0, words - 2)
        talking = words < len(SENTENCE)
        last_word_at = self.cleared_at + words / WORDS_PER_SECOND
        silence = 0.0 if talking else min(1.0, (now - last_word_at) / 2.5)
        level = (0.25 + 0.2 * math.sin(now * 9.0) + 0.15 * math.sin(now * 23.0)) if talking else 0.02
        record = {
            "active": True,
            "phase": "sending" if self.sending_since is not None else "listening",
            "committed": " ".join(SENTENCE[:settled]),
            "partial": " ".join(SENTENCE[settled:words]),
            "text": " ".join(SENTENCE[:words]),
            "rms": round(max(0.0, level), 3),
            "silence_progress": round(silence, 3),
            "elapsed_s": round(now - self.started, 2),
            "note": "" if words else "Listening on the default microphone",
            "updated_at": time.time(),
        }
        return record


def write_transcript(record):
    simhome.write_atomically(live_path(), json.dumps(record), 0o600)


def take_control(name):
    """The content of a control file the overlay wrote, once: the stack
    removes what it has acted on. None when there is none."""
    path = os.path.join(simhome.stack_dir(), name)
    try:
        with open(path, "rb") as source:
            content = source.read(64).decode("utf-8", "replace")
        os.unlink(path)
        return content
    except OSError:
        return None
