#!/usr/bin/env bash
# Long fuzz runs: builds the sanitize preset and runs each libFuzzer target in turn, one process
# at a time, for SECONDS each (default 600). Each grows its corpus in the build tree (the bounded
# runs of scripts/test.sh start from it too); a crash leaves its input in the build tree's
# fuzz/findings/. Prints each target's closing line: executions, coverage (cov), features (ft).
#   scripts/fuzz.sh [SECONDS [TARGET...]]     e.g. scripts/fuzz.sh 3600 run_fuzzer
# SPINDROVE_FUZZ_BUILD names another build tree (default build/sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
targets=("${@:2}")
[[ ${#targets[@]} -gt 0 ]] || targets=(readings_fuzzer texts_fuzzer run_fuzzer obj_fuzzer gltf_fuzzer)
build=${SPINDROVE_FUZZ_BUILD:-build/sanitize}

scripts/setup.sh test
cmake --preset sanitize -B "$build" >/dev/null
cmake --build "$build" --target "${targets[@]}"

status=0
for target in "${targets[@]}"; do
    corpus=$build/fuzz/corpus/$target
    log=$build/fuzz/$target.log
    mkdir -p "$corpus" "$build/fuzz/findings"
    echo "== $target: $seconds s (log: $log)"
    if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz/findings/$target-" \
        "$corpus" "fuzz/corpus/$target" >"$log" 2>&1; then
        echo "$target FAILED:"
        grep -E 'ERROR|check failed|runtime error|Test unit written' "$log" || tail -20 "$log"
        status=1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
    grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$log" || true
done
exit $status
