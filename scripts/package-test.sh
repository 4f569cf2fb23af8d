#!/usr/bin/env bash
# The Debian package as a user gets it. Builds it (scripts/package.sh), lints
# it (lintian: any error fails), installs it with apt-get, validates the
# installed menu entries, autostart entry and metainfo; then, as a new user on
# the session's display, starts what the desktop starts at login (the floor
# daemon, the meter and the overlay come up) and opens the installed console
# (its onboarding shows); then removes the package, installs it again and
# purges it, checking each time that none of its files is left.
#
# Run by scripts/test.sh inside its session (DISPLAY); needs root, since it
# installs a package and adds a user. Anyone else is told so and skipped.
# The new user gets a display of its own, as a login gives it: the session's
# display carries its owner's accessibility bus address (the root window's
# AT_SPI_BUS), which another user may not connect to.
set -euo pipefail
trap 'echo "scripts/package-test.sh: line $LINENO: \"$BASH_COMMAND\" failed with $?"' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELLWICK_PACKAGE_DIR:-$root/build-deb}
started=$SECONDS

if [ "$(id -u)" != 0 ]; then
    echo "== the package: skipped, it installs a package and adds a user (run as root)"
    exit 0
fi

echo "== the package: build"
mkdir -p "$build"
TELLWICK_PACKAGE_DIR=$build "$root/scripts/package.sh" -DTELLWICK_WERROR=ON >"$build/package.log" 2>&1 ||
    { tail -n 60 "$build/package.log"; exit 1; }
deb=$(ls "$build"/tellwick_*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB, built in $((SECONDS - started)) s"
dpkg-deb --field "$deb" Depends Recommends | sed 's/^/    /'

echo "== the package: lintian"
# Errors fail; the warnings and notes are printed for whoever reads the log.
lintian --fail-on error --display-info "$deb" | sed 's/^/    /'

scratch=$(mktemp -d)
user=""
# Whether dpkg holds anything of the package: installed, half installed or
# its configuration kept.
known_to_dpkg() {
    dpkg-query -W -f='${db:Status-Abbrev}' tellwick 2>/dev/null | grep -q '^.[^n]'
}
cleanup() {
    if [ -n "$user" ]; then
        stop_user_processes "$user"
        userdel --remove "$user" 2>/dev/null || true
    fi
    if known_to_dpkg; then
        apt-get purge -y -qq tellwick >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
    session_stop
}

# Ends every process the throwaway user still runs (the voice stack the
# console started outlives it by design), each by its id: TERM, then KILL
# for whatever has not ended within five seconds.
stop_user_processes() {
    local pids deadline=$((SECONDS + 5))
    pids=$(ps -o pid= -u "$1" 2>/dev/null || true)
    [ -z "$pids" ] && return 0
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    while [ $SECONDS -lt $deadline ] && [ -n "$(ps -o pid= -u "$1" 2>/dev/null)" ]; do
        sleep 0.1
    done
    pids=$(ps -o pid= -u "$1" 2>/dev/null || true)
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
}
trap cleanup EXIT
# shellcheck source=lib/session.sh
source "$root/scripts/lib/session.sh"

# A package left installed by an earlier run would hide what this one does.
if known_to_dpkg; then
    apt-get purge -y -qq tellwick >/dev/null
fi

echo "== the package: install"
# The folders that exist before, so that the check after the purge can tell
# ours from those that were there anyway.
dpkg-deb --fsys-tarfile "$deb" | tar --list | sed -e 's#^\./#/#' -e 's#/$##' | grep '^/.' >"$scratch/contents"
while read -r path; do
    [ -e "$path" ] && echo "$path"
done <"$scratch/contents" >"$scratch/before"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; exit 1; }
dpkg -L tellwick | grep '^/.' >"$scratch/files"
echo "$(wc -l <"$scratch/files") paths installed"

echo "== the package: what it installed"
fail() { echo "package-test: $*" >&2; exit 1; }
for program in Tellwick TellwickGlow TellwickHistory TellwickMeter tellwick tellwickd; do
    [ -x "/usr/bin/$program" ] || fail "/usr/bin/$program is missing"
    sections=$(readelf --sections "/usr/bin/$program")
    grep -q '\.debug_\|\.symtab' <<<"$sections" && fail "/usr/bin/$program is not stripped"
    [ -f "/usr/share/man/man1/$program.1.gz" ] || fail "no man page for $program"
done
[ -x /usr/share/tellwick/launch-voice.sh ] || fail "the supervisor is missing"
[ -f /usr/share/tellwick/prices.json ] || fail "the price table is missing"
[ "$(readlink -f /usr/share/tellwick/skill/bin/tellwick)" = /usr/bin/tellwick ] || fail "the tool's link is broken"
[ -d /usr/share/tellwick/tools ] && fail "the simulator is in the package"
[ ! -e /usr/share/tellwick/tellwick_supervisor.py ] || fail "the simulator is in the package"
[ "$(readlink -f /etc/xdg/autostart/tellwick-voice.desktop)" = /usr/share/tellwick/tellwick-voice.desktop ] ||
    fail "the autostart entry does not lead to the package's"
for size in 16 32 48 64 128 256; do
    png=/usr/share/icons/hicolor/${size}x${size}/apps/dev.tellwick.Tellwick.png
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
done
desktop-file-validate /usr/share/applications/dev.tellwick.Tellwick.desktop \
    /usr/share/applications/dev.tellwick.TellwickHistory.desktop /etc/xdg/autostart/tellwick-voice.desktop
appstreamcli validate --no-net /usr/share/metainfo/dev.tellwick.Tellwick.metainfo.xml | sed 's/^/    /'
# The package's tree as a whole: the metainfo with the menu entry it names
# and the icons that entry names.
dpkg-deb --extract "$deb" "$scratch/tree"
appstreamcli validate-tree --no-net "$scratch/tree" | sed 's/^/    /'
zcat /usr/share/man/man1/tellwick.1.gz | grep -q '^\.SH SYNOPSIS\|^\.SH DESCRIPTION' || fail "the tool's man page is empty"

echo "== the package: a new user logs in, then opens the console"
session_start_display 1400x900
session_start_wm
user=tw-package-$$
useradd --create-home --shell /bin/bash "$user"
runtime=$(mktemp -d)
chown "$user" "$runtime"
chmod 700 "$runtime"
# The helpers run as that user, who may not enter the tree: give it copies.
cp "$root/tests/e2e/desktop.py" "$root/tests/package/installed_console.py" "$scratch/"
chmod 755 "$scratch"
chmod 644 "$scratch"/*.py
shot="$build/screenshots/package/onboarding.png"
mkdir -p "$(dirname "$shot")"
runuser -u "$user" -- env -i HOME="/home/$user" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
    DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 TELLWICK_REQUIRE_DISPLAY=1 \
    dbus-run-session -- python3 "$scratch/installed_console.py" /usr "$runtime/onboarding.png"
cp "$runtime/onboarding.png" "$shot"
echo "screenshot: $shot"
stop_user_processes "$user"
userdel --remove "$user" 2>/dev/null || true
user=""
rm -rf "$runtime"

# Removing it must leave nothing either, not only purging it: the package
# has no configuration files for dpkg to keep.
left_behind() {
    local left=0 path
    while read -r path; do
        [ -e "$path" ] || [ -L "$path" ] || continue
        # A folder that was there before, or that another package owns, stays.
        grep -qxF "$path" "$scratch/before" && continue
        [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
        echo "left behind after $1: $path" >&2
        left=$((left + 1))
    done <"$scratch/files"
    [ "$left" = 0 ] || fail "$left paths of the package are left after $1"
}
[ -z "$(dpkg-query -W -f='${Conffiles}' tellwick)" ] || fail "the package has configuration files, which a removal keeps"
echo "== the package: remove; install again and purge"
apt-get remove -y -qq tellwick >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; exit 1; }
left_behind "apt-get remove"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; exit 1; }
apt-get purge -y -qq tellwick >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; exit 1; }
left_behind "apt-get purge"
if known_to_dpkg; then
    fail "dpkg still holds something of the package after the purge"
fi
echo "nothing of the package is left"
echo "== the package: passed in $((SECONDS - started)) s"
