#!/usr/bin/env bash
# Builds the Debian package from this tree: the programs and the real voice
# stack (no simulator, no tests or benchmarks) in a Release build for /usr,
# made into build-deb/tellwick_<version>_<arch>.deb by CPack, which strips
# the programs and works the library dependencies out with dpkg-shlibdeps.
# Prints the package's path. Install it with
#   sudo apt-get install ./build-deb/tellwick_*.deb
#   TELLWICK_PACKAGE_DIR  the build folder (default build-deb/)
#   TELLWICK_JOBS         compile jobs (default 2)
# Extra arguments go to cmake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TELLWICK_PACKAGE_DIR:-$root/build-deb}
"$root/scripts/deps.sh" build

# The compiler and linker flags Debian builds its own packages with
# (hardening included), less the debugging information the stripped
# programs would drop anyway. CMake takes CPPFLAGS from nowhere, so the
# preprocessor's (_FORTIFY_SOURCE) go in with the compiler's.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_INSTALL_PREFIX=/usr -DTELLWICK_PACKAGE=ON -DTELLWICK_BUNDLE_VOICESIM=OFF \
    -DTELLWICK_BUILD_TESTS=OFF -DTELLWICK_BUILD_BENCH=OFF -DTELLWICK_FUZZ=OFF "$@" >/dev/null
cmake --build "$build" -j "${TELLWICK_JOBS:-2}"
rm -f "$build"/tellwick_*.deb
(cd "$build" && cpack --config CPackConfig.cmake >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/tellwick_*.deb
