#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 60).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${TELLWICK_FUZZ_DIR:-$root/build-fuzz}
"$root/scripts/deps.sh" test
TELLWICK_BUILD_DIR=$build "$root/scripts/build.sh" -DCMAKE_CXX_COMPILER=clang++ -DTELLWICK_FUZZ=ON \
    -DTELLWICK_BUILD_TESTS=OFF -DTELLWICK_BUILD_BENCH=OFF -DTELLWICK_BUNDLE_VOICESIM=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
status=0
for target in fuzz_status fuzz_history_line fuzz_update_output fuzz_spend_snapshot fuzz_install_record fuzz_history_jsonl fuzz_heard_json \
        fuzz_floor_reply fuzz_live_transcript fuzz_usage_line fuzz_floor_request fuzz_wav_file fuzz_speech_text \
        fuzz_hook_input fuzz_agent_settings fuzz_recognizer_output; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    if "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" "$root/fuzz/seeds/$target" >"$build/$target.log" 2>&1; then
        runs=$(grep -m1 'stat::number_of_executed_units' "$build/$target.log" | awk '{print $2}')
        echo "$target: clean, $runs runs in ${seconds}s"
    else
        echo "$target: FAILED, see $build/$target.log"
        tail -30 "$build/$target.log"
        status=1
    fi
done
exit $status
