#!/usr/bin/python3
"""The simulated update script.

  tw_update.py check --current VERSION
  tw_update.py fetch --current VERSION --dest FOLDER

TW_SIM_UPDATE chooses what the update server says: "available" (the default:
a newer build one minor version up), "latest", or "offline".
"""

import argparse
import json
import os
import sys
import time


def newer_than(version):
    parts = version.split(".")
    try:
        major, minor = int(parts[0]), int(parts[1]) if len(parts) > 1 else 0
    except ValueError:
        return "0.2.0"
    return "%d.%d.0" % (major, minor + 1)


def main(argv):
    parser = argparse.ArgumentParser(prog="tw_update.py")
    parser.add_argument("verb", choices=("check", "fetch"))
    parser.add_argument("--current", required=True)
    parser.add_argument("--dest")
    args = parser.parse_args(argv)
    mode = os.environ.get("TW_SIM_UPDATE", "available")

    if mode == "offline":
        print("update server unreachable: connection refused", file=sys.stderr)
        return 1
    newer = newer_than(args.current)
    if args.verb == "check":
        if mode == "latest":
            print(json.dumps({"available": False, "current": args.current}))
        else:
            print(json.dumps({"available": True, "version": newer, "current": args.current}))
        return 0

    if mode == "latest" or not args.dest:
        print("nothing to fetch")
        return 1
    print("Downloading Tellwick %s…" % newer, flush=True)
    time.sleep(float(os.environ.get("TW_SIM_UPDATE_SECONDS", "1.5")))
    os.makedirs(args.dest, exist_ok=True)
    path = os.path.join(args.dest, "Tellwick-%s-update.txt" % newer)
    with open(path, "w", encoding="utf-8") as out:
        out.write("Tellwick %s (simulated update; nothing to install)\n" % newer)
    print("Signature verified.")
    print("Verified update at: %s" % path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
