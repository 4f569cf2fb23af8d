"""What /proc says about a running program: the CPU time it has used and
its peak resident memory."""

import os

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid, children=True):
    """User and system CPU time of the process so far, in seconds, with that
    of the children it has waited for (the tool the console runs every few
    seconds is work the console causes)."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # After the name: state is field 0, so utime, stime, cutime and cstime
    # are 11 to 14.
    used = int(fields[11]) + int(fields[12])
    if children:
        used += int(fields[13]) + int(fields[14])
    return used / TICKS


def x_server_pid(display=None):
    """The process id of the X server of DISPLAY: the one the session script
    started, or the one its lock file names."""
    if display is None and os.environ.get("TELLWICK_X_SERVER_PID"):
        return int(os.environ["TELLWICK_X_SERVER_PID"])
    display = display or os.environ.get("DISPLAY", "")
    number = display.split(":")[-1].split(".")[0]
    with open("/tmp/.X%s-lock" % number) as lock:
        return int(lock.read().strip())


def median(values):
    """The middle value; the mean of the two middle ones for an even count."""
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def peak_kib(pid):
    """The process's resident high-water mark, in KiB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0
