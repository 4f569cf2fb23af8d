"""The simulated spend meter: believable figures that rise while agents work,
served as one JSON document on a loopback HTTP port. When the real meter is
built, the endpoint passes on its answers instead (see simusage.py)."""

import calendar
import json
import random
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODELS = (
    ("claude-opus-4-5", 0.52),
    ("claude-sonnet-4-5", 0.33),
    ("claude-haiku-4-5", 0.11),
    ("unknown", 0.04),
)

ACCOUNTS = (
    ("work", "Work · Team", 0.7),
    ("personal", "Personal", 0.3),
)


class SpendModel:
    """Spend so far this month, and how it grows."""

    def __init__(self, now=None, seed=None):
        self.lock = threading.Lock()
        self.random = random.Random(seed)
        moment = time.localtime(now if now is not None else time.time())
        self.month_key = time.strftime("%Y-%m", moment)
        self.day_key = time.strftime("%Y-%m-%d", moment)
        self.history_day = {}
        for day in range(1, moment.tm_mday):
            self.history_day["%s-%02d" % (self.month_key, day)] = round(self.random.uniform(4.0, 46.0), 4)
        # A few days of last month, which the screens must leave out.
        year, month = (moment.tm_year - 1, 12) if moment.tm_mon == 1 else (moment.tm_year, moment.tm_mon - 1)
        last_day = calendar.monthrange(year, month)[1]
        for day in range(last_day - 2, last_day + 1):
            self.history_day["%04d-%02d-%02d" % (year, month, day)] = round(self.random.uniform(4.0, 30.0), 4)
        self.history_day[self.day_key] = round(self.random.uniform(0.5, 6.0), 4)
        month_so_far = sum(v for k, v in self.history_day.items() if k.startswith(self.month_key))
        self.total = month_so_far + 1843.27
        self.turns = int(month_so_far * 9) + 5120
        self.by_model = {name: {"cost": month_so_far * share, "turns": int(self.turns * share)} for name, share in MODELS}
        self.by_account = [
            {"flag": flag, "label": label, "cost": month_so_far * share, "turns": int(self.turns * share), "current": flag == "work"}
            for flag, label, share in ACCOUNTS
        ]
        self.active = False
        self.rate_per_min = 0.0

    def advance(self, seconds, active):
        """Lets time pass: while active, money flows at a wandering rate."""
        with self.lock:
            self.active = active
            if not active:
                self.rate_per_min = 0.0
                return
            if self.rate_per_min == 0.0:
                self.rate_per_min = self.random.uniform(0.18, 0.65)
            self.rate_per_min = min(1.4, max(0.05, self.rate_per_min + self.random.uniform(-0.04, 0.04)))
            spent = self.rate_per_min * seconds / 60.0
            self.total += spent
            self.history_day[self.day_key] = self.history_day.get(self.day_key, 0.0) + spent
            name = self.random.choices([m for m, _ in MODELS], weights=[w for _, w in MODELS])[0]
            self.by_model[name]["cost"] += spent
            self.by_account[0]["cost"] += spent
            if self.random.random() < seconds / 4.0:
                self.turns += 1
                self.by_model[name]["turns"] += 1
                self.by_account[0]["turns"] += 1

    def snapshot(self):
        with self.lock:
            month = sum(v for k, v in self.history_day.items() if k.startswith(self.month_key))
            return {
                "total": round(self.total, 6),
                "month": round(month, 6),
                "month_key": self.month_key,
                "today": round(self.history_day.get(self.day_key, 0.0), 6),
                "turns": self.turns,
                "live": {"active": self.active, "rate_per_min": round(self.rate_per_min, 6)},
                "by_model": {k: {"cost": round(v["cost"], 6), "turns": v["turns"]} for k, v in self.by_model.items()},
                "history_day": {k: round(v, 6) for k, v in self.history_day.items()},
                "by_account": [dict(a, cost=round(a["cost"], 6)) for a in self.by_account],
            }


class MeterServer:
    """Serves a snapshot on GET of any path, counting the requests: the
    model's invented one, or what `source` returns (the real meter's answer,
    passed on); a source that fails answers 502."""

    def __init__(self, model, port, host="127.0.0.1", source=None):
        self.model = model
        self.source = source
        self.requests = 0
        meter = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                meter.requests += 1
                try:
                    body = meter.source() if meter.source else json.dumps(meter.model.snapshot()).encode("utf-8")
                except OSError:
                    body = b"the spend meter does not answer\n"
                    self.send_response(502)
                    self.send_header("Content-Type", "text/plain")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer((host, port), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, name="meter", daemon=True)

    def start(self):
        self.thread.start()
        return self

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
