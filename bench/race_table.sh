#!/usr/bin/env bash
# The race server's benchmark table: one run of bench/race_load per configuration, the server
# pinned to cores of its own and the load generator to the others, then one table of
# requests/s, latency and server CPU.
#
#   bench/race_table.sh [--seconds S] [--build DIR] [--first-core N]
#
# Rows: paced rooms (every player polls every 0.2 s) at 5,000 and 20,000 rooms on one thread
# and on four; each as fast as it will go (saturation) beside the bare hello server on the same
# cores; 20,000 open rooms that nobody polls (the tick's cost); and four processes sharing
# their rooms through a Redis the script starts. The server gets cores N..N+3 (default 1..4:
# core 0 keeps the machine's own work), Redis core N+4; the generator keeps off the servers'.
# Each run is bounded by a time-out, so the whole table takes a few minutes at most. It is a
# benchmark, not a test: nothing here passes or fails, and the figures are only as quiet as
# the machine.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=8
build=build/release
first=1
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        --first-core) first=$2; shift 2 ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "race_table: unknown flag $1 (see --help)" >&2; exit 2 ;;
    esac
done

load=$build/bench/race_load
if [ ! -x "$load" ]; then
    echo "race_table: $load is missing; build first: cmake --build --preset release --target race_load" >&2
    exit 1
fi
cores=$(nproc)
if [ "$cores" -lt $((first + 7)) ]; then
    echo "race_table: needs at least $((first + 7)) cores (4 for the server, 1 for Redis, the rest for the load); this machine has $cores" >&2
    exit 1
fi
# The generator gets every core the server and its Redis do not, less one for the machine.
clients=$((cores - 6))
one="$first"
four="$first-$((first + 3))"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# run NAME PIN THREADS ROOMS [race_load flags...]: one configuration, its output kept in $out.
run() {
    local name=$1 pin=$2 threads=$3 rooms=$4
    shift 4
    # Players share connections (each still polls every 0.2 s) so that the server's connection
    # cap, which its descriptor limit sets (ulimit -n), holds them all: 5,000 connections at
    # most. Connections the server turned away show in race_load's "lost connections".
    local per=$(( (2 * rooms + 4999) / 5000 ))
    echo "race_table: $name ..." >&2
    if ! timeout $((seconds * 3 + 120)) "$load" --rooms "$rooms" --seconds "$seconds" --warmup 2 --pin "$pin" \
            --per-connection "$per" --threads "$clients" --server-arg --threads --server-arg "$threads" "$@" > "$out/$name" 2>&1; then
        echo "race_table: $name did not finish (see below)" >&2
        cat "$out/$name" >&2
    fi
}

# field NAME WHAT: a figure of one run's output (requests, p99, cpu), or "-".
field() {
    local file=$out/$1
    case "$2" in
        requests) awk '/requests\/s/ { print $2 }' "$file" ;;
        p99) awk '/latency/ { print $6 }' "$file" ;;
        cpu) awk '/server CPU/ { for (i = 1; i <= NF; ++i) if ($i ~ /%$/) print $i }' "$file" ;;
        us) awk '/server CPU/ { for (i = 2; i <= NF; ++i) if ($i == "us") print $(i - 1) }' "$file" ;;
    esac | head -1 | grep . || echo "-"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }

run paced-1x1-5k "$one" 1 5000
run paced-1x1-20k "$one" 1 20000
run paced-1x4-5k "$four" 4 5000
run paced-1x4-20k "$four" 4 20000
run max-1x1 "$one" 1 1000 --max
run max-1x4 "$four" 4 1000 --max
run hello-1 "$one" 1 1000 --max --hello
run hello-4 "$four" 4 1000 --max --hello
run idle-1x1-20k "$one" 1 20000 --idle
run idle-1x4-20k "$four" 4 20000 --idle

# Four single-threaded processes sharing their rooms through one Redis of their own (on the
# core after the servers', so it competes with neither them nor the generator), every race
# crossing processes. Skipped where redis-server is missing.
redis_row=no
if command -v redis-server >/dev/null; then
    redis_port=$(( 20000 + RANDOM % 20000 ))
    taskset -c "$((first + 4))" redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no \
        --dir "$out" --daemonize no > "$out/redis.log" 2>&1 &
    redis_pid=$!
    trap 'kill "$redis_pid" 2>/dev/null; rm -rf "$out"' EXIT
    for _ in $(seq 50); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done
    for rooms in 5000 20000; do
        run "redis-4x1-$rooms" "$four" 1 "$rooms" --processes 4 \
            --server-arg --redis --server-arg "redis://127.0.0.1:$redis_port"
        redis-cli -p "$redis_port" flushall >/dev/null 2>&1 || true
    done
    redis_row=yes
else
    echo "race_table: redis-server is missing (scripts/setup.sh installs it); no Redis rows" >&2
fi

row() { printf '| %-50s | %12s | %10s | %12s | %12s |\n' "$@"; }
# row_of LABEL NAME: a row of one run's figures.
row_of() { row "$1" "$(field "$2" requests)" "$(field "$2" p99)" "$(field "$2" cpu)" "$(field "$2" us)"; }
echo
echo "race_server on cores $four of $cores, $clients generator threads, load average $(cut -d' ' -f1-3 /proc/loadavg), ${seconds} s a run"
echo
row "configuration" "requests/s" "p99 ms" "server CPU" "CPU us/req"
row "--------------------------------------------------" "-----------:" "---------:" "-----------:" "-----------:"
row_of "1 process x 1 thread, 5,000 paced rooms" paced-1x1-5k
row_of "1 process x 1 thread, 20,000 paced rooms" paced-1x1-20k
row_of "1 process x 4 threads, 5,000 paced rooms" paced-1x4-5k
row_of "1 process x 4 threads, 20,000 paced rooms" paced-1x4-20k
if [ "$redis_row" = yes ]; then
    row_of "4 processes x 1 thread on Redis, 5,000 paced rooms" redis-4x1-5000
    row_of "4 processes x 1 thread on Redis, 20,000 paced rooms" redis-4x1-20000
fi
row_of "1 x 1 thread, saturation (1,000 rooms, no pauses)" max-1x1
row_of "1 x 4 threads, saturation" max-1x4
row_of "hello server, 1 thread, saturation" hello-1
row_of "hello server, 4 threads, saturation" hello-4
row_of "1 x 1 thread, 20,000 open rooms nobody polls" idle-1x1-20k
row_of "1 x 4 threads, 20,000 open rooms nobody polls" idle-1x4-20k
echo
# Requests/s at saturation are only as good as the cores the server really got on this machine;
# CPU per request says the same without depending on it.
echo "4 threads / 1 thread at saturation:      $(ratio "$(field max-1x4 requests)" "$(field max-1x1 requests)") (requests/s)"
echo "polls / hello server, 1 thread:          $(ratio "$(field max-1x1 requests)" "$(field hello-1 requests)") (requests/s), $(ratio "$(field hello-1 us)" "$(field max-1x1 us)") (CPU per request)"
echo "polls / hello server, 4 threads:         $(ratio "$(field max-1x4 requests)" "$(field hello-4 requests)") (requests/s), $(ratio "$(field hello-4 us)" "$(field max-1x4 us)") (CPU per request)"
