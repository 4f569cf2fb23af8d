#!/usr/bin/python3
"""Peak memory of the history viewer showing a long history: the built
viewer is started on the folder, left to load and lay out its list, and its
high-water mark read from /proc.

  viewer_memory.py BUILD FOLDER
"""

import os
import subprocess
import sys
import time

from procstat import peak_kib



def main():
    build, folder = sys.argv[1], sys.argv[2]
    env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"))
    viewer = subprocess.Popen([os.path.join(build, "bin", "TellwickHistory"), folder], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(6)
        peak = peak_kib(viewer.pid)
    finally:
        viewer.terminate()
        viewer.wait()
    size = os.path.getsize(os.path.join(folder, "history.jsonl"))
    print("viewer on %.1f MB of history: peak resident memory %.1f MB (goal: under 150 MB)" % (size / 1e6, peak / 1024))


if __name__ == "__main__":
    main()
