#!/usr/bin/env bash
# Installs the package with apt-get into a minimal Debian 12 (debootstrap's
# minbase: the essential and required packages, nothing else), as on a
# machine that has only Debian's base, and checks that it brought everything
# its programs load: every program's libraries, Qt's X11 platform plugin,
# the fonts, eSpeak NG's voices and PocketSphinx's model. Then starts the
# console there on a virtual display (a screenshot shows how it draws
# without anything the build machine has) and purges the package again.
#
#   scripts/package-chroot.sh [PACKAGE]   (default build-deb/tellwick_*.deb)
#   TELLWICK_CHROOT   its folder (default build-chroot/): the system in system/, kept
#                     for the next run, and the logs of each step beside it
#
# Needs root. Downloads about 150 MB from Debian's archive the first time
# and takes a few minutes, so CI leaves it out; run it after changing what
# the package depends on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "${1:-$(ls "$root"/build-deb/tellwick_*.deb)}")
work=${TELLWICK_CHROOT:-$root/build-chroot}
system=$work/system
[ "$(id -u)" = 0 ] || { echo "package-chroot: run as root (it builds and enters a chroot)" >&2; exit 1; }
"$root/scripts/deps.sh" chroot

mkdir -p "$work"
if [ ! -x "$system/usr/bin/apt-get" ]; then
    echo "== a minimal Debian 12 in $system"
    debootstrap --variant=minbase bookworm "$system" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1 ||
        { tail -n 30 "$work/debootstrap.log"; exit 1; }
fi

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[$i]}" 2>/dev/null || true
    done
    if [ -n "${xvfb:-}" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
}
trap cleanup EXIT
mount -t proc proc "$system/proc" && mounted+=("$system/proc")
mount -t devpts devpts "$system/dev/pts" && mounted+=("$system/dev/pts")
mkdir -p "$system/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$system/tmp/.X11-unix" && mounted+=("$system/tmp/.X11-unix")
inside() { chroot "$system" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./$(basename "$deb")"
cp "$deb" "$system/tmp/"
# What the base system holds, so that the package's own additions can be told apart.
inside dpkg-query -W -f='${Package}\n' | sort >"$work/base"
inside apt-get update -qq
inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
    { tail -n 40 "$work/install.log"; exit 1; }
inside dpkg-query -W -f='${Package}\n' | sort | comm -13 "$work/base" - >"$work/pulled"
echo "$(wc -l <"$work/pulled") packages pulled in besides the base"

fail() { echo "package-chroot: $*" >&2; exit 1; }
for program in Tellwick TellwickGlow TellwickHistory TellwickMeter tellwick tellwickd; do
    missing=$(inside ldd "/usr/bin/$program" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$program lacks: $missing"
done
plugin=$(inside sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so')
missing=$(inside ldd "$plugin" | grep 'not found' || true)
[ -z "$missing" ] || fail "Qt's X11 plugin lacks: $missing"
for font in Inter-Regular.otf MaterialIcons-Regular.ttf Quicksand-Bold.ttf; do
    inside sh -c "find /usr/share/fonts -name '$font' | grep -q ." || fail "no $font"
done
inside sh -c 'ls -d /usr/lib/*/espeak-ng-data/voices >/dev/null' || fail "no eSpeak NG voices"
inside test -f /usr/share/pocketsphinx/model/en-us/en-us/mdef || fail "no PocketSphinx model"
inside /usr/bin/tellwick --version
inside /usr/bin/TellwickMeter --json >/dev/null || fail "the meter does not run"
inside /usr/bin/python3 --version >/dev/null
inside /usr/bin/gpgv --version >/dev/null

echo "== the console on a virtual display"
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"
inside useradd --create-home tellwick-try 2>/dev/null || true
chroot "$system" runuser -u tellwick-try -- env -i HOME=/home/tellwick-try PATH=/usr/bin:/bin LANG=C.UTF-8 \
    DISPLAY="$display" timeout 30 /usr/bin/Tellwick >"$work/console.log" 2>&1 &
console=$!
# The console's window, once mapped, shows the onboarding at once (the first
# screen has no transition); the picture is for a person to look at.
DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --class '^Tellwick$' >/dev/null ||
    fail "no console window: $(cat "$work/console.log")"
DISPLAY=$display import -window root "$work/console.png"
kill "$console" 2>/dev/null || true
wait "$console" || true
grep -i 'could not\|cannot\|error' "$work/console.log" && fail "the console complained (above)"
echo "screenshot: $work/console.png"
inside sh -c 'for pid in $(ps -o pid= -u tellwick-try); do kill "$pid"; done' 2>/dev/null || true

echo "== apt-get purge"
inside dpkg -L tellwick >"$work/files"
inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tellwick >/dev/null
while read -r path; do
    [ -f "$system$path" ] || [ -L "$system$path" ] && fail "left behind: $path"
done <"$work/files"
# Back to the base system, so that the next run installs every dependency
# again (from apt's cache) and proves the list once more.
inside env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y -qq >/dev/null
echo "package-chroot: the package installs and runs on a minimal system, and leaves nothing behind"
