#!/usr/bin/env bash
# Runs a test program as an ordinary user. Some checks mean nothing to root,
# who may read and write every file; CI runs as root, so this gives them a
# user to fail for. Run by a user already, there is nothing to add: skip (77).
set -euo pipefail
program=$1
shift
if [ "$(id -u)" != 0 ]; then
    echo "SKIP: already run as $(id -un) by the ordinary test"
    exit 77
fi
user=tellwick-test
id -u "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
# The build tree may sit in a folder the user cannot enter: run a copy.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$scratch/"
chmod 755 "$scratch" "$scratch/$(basename "$program")"
# A sanitizer build reads its suppressions from the tree too: give it a copy.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]]; then
    cp "${BASH_REMATCH[1]}" "$scratch/lsan.supp"
    chmod 644 "$scratch/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS/${BASH_REMATCH[1]}/$scratch/lsan.supp}
fi
chown "$user" "$scratch"
cd "$scratch"
runuser -u "$user" -- env HOME="$scratch" TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen TELLWICK_HOME= \
    "./$(basename "$program")" "$@"
