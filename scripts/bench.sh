#!/usr/bin/env bash
# Builds and runs the benchmarks, printing their figures. Run it on a quiet
# machine; each benchmark prints its spread so the noise is visible.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
export TELLWICK_BUILD_DIR=${TELLWICK_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cd "$TELLWICK_BUILD_DIR"
echo "== main thread while commands run"; bench/bench_main_thread_stall
echo "== one status poll"; bench/bench_status_poll
