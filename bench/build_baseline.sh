#!/usr/bin/env bash
# Builds the programs of an earlier commit, so that a benchmark can run them
# beside today's in the same session and print both figures together.
#
#   build_baseline.sh [REF] [FOLDER]
#
# REF defaults to the last commit before the work on the desktop's cost began;
# FOLDER to build-baseline beside build. The commit's tree is exported (no
# worktree, nothing checked out) into FOLDER/src and built there with the
# same build type as scripts/bench.sh, without tests or benchmarks. An
# existing build of the same commit is reused.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ref=${1:-e90e2e2}
folder=${2:-$root/build-baseline}
commit=$(git -C "$root" rev-parse --verify "$ref^{commit}")
if [ "$(cat "$folder/commit" 2>/dev/null)" != "$commit" ]; then
    rm -rf "$folder"
    mkdir -p "$folder/src"
    git -C "$root" archive "$commit" | tar -x -C "$folder/src"
fi
cmake -S "$folder/src" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTELLWICK_BUILD_TESTS=OFF -DTELLWICK_BUILD_BENCH=OFF >/dev/null
cmake --build "$folder" -j"${TELLWICK_JOBS:-2}" >/dev/null
echo "$commit" >"$folder/commit"
echo "$folder"
