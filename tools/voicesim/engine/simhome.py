"""Where the simulated voice stack keeps its files, and how it writes them.

Everything lives in the user's home, so a test that points TELLWICK_HOME at a
scratch folder gets a stack of its own.
"""

import json
import os
import pwd
import tempfile
import time


def home():
    """The home folder: TELLWICK_HOME when set, else the user database's."""
    override = os.environ.get("TELLWICK_HOME")
    if override:
        return os.path.abspath(override)
    return pwd.getpwuid(os.getuid()).pw_dir


def stack_dir():
    """~/.quillet-tts: the voice stack's own folder."""
    return os.path.join(home(), ".quillet-tts")


def sim_dir():
    return os.path.join(stack_dir(), "sim")


def state_path():
    return os.path.join(sim_dir(), "state.json")


def write_atomically(path, data, mode=0o600):
    """Writes bytes or text to a temporary file beside path, then renames it."""
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def read_json(path, default):
    try:
        with open(path, "rb") as source:
            value = json.loads(source.read().decode("utf-8"))
        return value if isinstance(value, type(default)) else default
    except (OSError, ValueError):
        return default


def merge_json(name, changes):
    """Merges changes into one of the sim folder's JSON files, under a lock so
    that two writers never lose each other's changes. A value of None removes
    its key."""
    import fcntl

    os.makedirs(sim_dir(), exist_ok=True)
    with open(os.path.join(sim_dir(), ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        path = os.path.join(sim_dir(), name)
        values = read_json(path, {})
        for key, value in changes.items():
            if value is None:
                values.pop(key, None)
            else:
                values[key] = value
        write_atomically(path, json.dumps(values, indent=1, sort_keys=True))
        return values


def read_state():
    """What the supervisor publishes: heartbeat, floor, present agents."""
    return read_json(state_path(), {})


def update_state(**changes):
    return merge_json("state.json", changes)


def controls():
    """What the tool's verbs change: hushed, the sample being spoken."""
    return read_json(os.path.join(sim_dir(), "controls.json"), {})


def set_controls(**changes):
    return merge_json("controls.json", changes)


def supervisor_alive(state=None, stale_after=5.0):
    """True while the supervisor's heartbeat is fresh."""
    state = read_state() if state is None else state
    beat = state.get("heartbeat")
    return isinstance(beat, (int, float)) and time.time() - beat < stale_after


def overrides():
    """Test knobs set with `tellwick sim set KEY VALUE`."""
    return read_json(os.path.join(sim_dir(), "overrides.json"), {})


def set_override(key, value):
    return merge_json("overrides.json", {key: value})
