#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang, libFuzzer, ASan, UBSan) and runs each for
# a bounded time from its seed corpus in fuzz/corpus/<target>/. Fails on the first finding;
# the input that caused it is left as crash-*/leak-*/timeout-* in the working directory.
#   scripts/fuzz.sh           10 s per target (part of scripts/test.sh)
#   scripts/fuzz.sh 600       a longer hunt: ten minutes per target
#   scripts/fuzz.sh 60 names  one target
# New inputs the fuzzer finds go to build/fuzz/corpus/<target>/, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(http_request wire_json board_text names save_store room_state)

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

for t in "${targets[@]}"; do
    work="build/fuzz/corpus/$t"
    mkdir -p "$work"
    echo "fuzz: $t for ${seconds}s"
    log="build/fuzz/$t.log"
    status=0
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    build/fuzz/fuzz/"fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added)" "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "fuzz: $t found a fault (full log: $log)"
        exit 1
    fi
done
echo "fuzz: no findings"
