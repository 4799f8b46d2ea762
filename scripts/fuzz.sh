#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang, libFuzzer, ASan, UBSan) and runs each for
# a bounded time from its seed corpus in fuzz/corpus/<target>/. Fails when any target finds a
# fault; the input that caused it is left as crash-*/leak-*/timeout-* in build/fuzz/<target>/.
#   scripts/fuzz.sh           10 s per target (part of scripts/test.sh)
#   scripts/fuzz.sh 600       a longer hunt: ten minutes per target
#   scripts/fuzz.sh 60 names  one target
# Targets run side by side, as many at a time as there are cores (a fuzzer is one process on
# one core), each for the whole of its time. New inputs the fuzzer finds go to
# build/fuzz/corpus/<target>/, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(http_request wire_json board_text names save_store room_state client_address)

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

root=$PWD
# One target's run, in a folder of its own (libFuzzer leaves its findings in the working folder).
fuzz_one() {
    local t=$1
    mkdir -p "build/fuzz/corpus/$t" "build/fuzz/$t"
    cd "build/fuzz/$t"
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$root/build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -print_final_stats=1 "$root/build/fuzz/corpus/$t" "$root/fuzz/corpus/$t" >"$root/build/fuzz/$t.log" 2>&1
}

# Batches of as many targets as there are cores; each batch's results are read in order.
failed=()
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
    batch=("${targets[@]:first:jobs}")
    pids=()
    for t in "${batch[@]}"; do
        echo "fuzz: $t for ${seconds}s"
        fuzz_one "$t" &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        t=${batch[$i]}
        status=0
        wait "${pids[$i]}" || status=$?
        log="build/fuzz/$t.log"
        echo "fuzz: $t"
        grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added)" "$log" || true
        if [ "$status" -ne 0 ]; then
            tail -n 60 "$log"
            echo "fuzz: $t found a fault (full log: $log; the input is in build/fuzz/$t/)"
            failed+=("$t")
        fi
    done
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: faults found by ${failed[*]}"
    exit 1
fi
echo "fuzz: no findings"
