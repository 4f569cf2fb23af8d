#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, starts what the
# tests need (virtual display, session bus, PulseAudio with a null sink) and
# runs every test; then the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of every fuzz target, and the
# Debian package built, installed, started and purged (scripts/package-test.sh).
#   TELLWICK_SANITIZERS=0  skips the sanitizer build
#   TELLWICK_FUZZ_SECONDS  seconds per fuzz target (default 10; 0 skips)
#   TELLWICK_PACKAGE_TEST=0  skips the package
set -euo pipefail
trap 'echo "scripts/test.sh: line $LINENO: \"$BASH_COMMAND\" failed with $?"' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
build=${TELLWICK_BUILD_DIR:-$root/build}
TELLWICK_BUILD_DIR=$build "$root/scripts/build.sh" -DTELLWICK_WERROR=ON

source "$root/scripts/lib/session.sh"
trap session_stop EXIT
session_start_display
session_start_wm
session_start_bus
session_start_sound
export TELLWICK_REQUIRE_DISPLAY=1
export TELLWICK_REQUIRE_AUDIO=1

echo "== the tests, on $DISPLAY"
ctest --test-dir "$build" -j2 --output-on-failure --timeout 600

if [ "${TELLWICK_FUZZ_SECONDS:-10}" != 0 ]; then
    TELLWICK_FUZZ_DIR="$root/build-fuzz" "$root/scripts/fuzz.sh" "${TELLWICK_FUZZ_SECONDS:-10}"
fi

# Before the sanitizer suite, whose summary closes the run: the package is
# purged again when its stage ends, so nothing of it is on the search path
# of the tests that follow.
if [ "${TELLWICK_PACKAGE_TEST:-1}" = 1 ]; then
    "$root/scripts/package-test.sh"
fi

if [ "${TELLWICK_SANITIZERS:-1}" = 1 ]; then
    asan="$root/build-asan"
    TELLWICK_BUILD_DIR=$asan "$root/scripts/build.sh" -DTELLWICK_WERROR=ON -DTELLWICK_SANITIZE=ON \
        -DTELLWICK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    ctest --test-dir "$asan" -j2 --output-on-failure --timeout 900
fi
