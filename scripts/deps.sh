#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose:
#   deps.sh build   compilers, Qt 6, fonts, eSpeak NG, PocketSphinx and the sound server's client library,
#                   and what the package build uses (help2man, rsvg-convert, dpkg-shlibdeps)
#   deps.sh run     build + what the console, the simulated voice stack, listening and updates use
#   deps.sh test    run + what the tests drive: Xvfb, PulseAudio, D-Bus, clang's fuzzer, gpg
#                   (signing keys made for the update tests), the peers the benchmarks compare
#                   with, the package's checkers (lintian, desktop-file-validate, appstreamcli),
#                   and what the glow's benchmark reads the screen with (XDamage) and runs
#                   picom's GLX backend on under Xvfb (Mesa's software OpenGL)
#   deps.sh chroot  debootstrap, for scripts/package-chroot.sh
# Needs root or sudo; does nothing when everything is there.
set -euo pipefail

purpose=${1:-test}
build=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev qt6-qpa-plugins libgl-dev libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev
       libespeak-ng-dev libpulse-dev espeak-ng-data libpocketsphinx-dev libsphinxbase-dev
       fonts-quicksand fonts-inter fonts-material-design-icons-iconfont dpkg-dev help2man librsvg2-bin)
run=(python3 dbus dbus-x11 xvfb xauth x11-utils imagemagick pulseaudio-utils openbox xdotool at-spi2-core
     python3-pyatspi picom x11-xserver-utils pocketsphinx-en-us gpgv xdg-utils)
test=(pulseaudio sox procps time clang libclang-rt-14-dev jq rapidjson-dev libsimdjson-dev espeak-ng gpg
      lintian desktop-file-utils appstream libxdamage1 libgl1-mesa-dri)
chroot=(debootstrap)

wanted=("${build[@]}")
case "$purpose" in
    build) ;;
    run) wanted+=("${run[@]}") ;;
    test) wanted+=("${run[@]}" "${test[@]}") ;;
    chroot) wanted=("${chroot[@]}") ;;
    *) echo "usage: $0 build|run|test|chroot" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to add: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
