#!/usr/bin/env bash
# Builds the game and the race server when needed, starts a race server on 127.0.0.1:4173 in
# the background (data under build/server-data), runs the game against it, and stops the server
# when the game exits. Any arguments go to the game:
#   scripts/run.sh                      play
#   scripts/run.sh --level 7            start at level 7
#   scripts/run.sh --autoplay           watch the game play itself
# A race server already listening on 4173 is used as it is, and left running.
set -euo pipefail
cd "$(dirname "$0")/.."

HOST=127.0.0.1
PORT=4173
GAME=build/release/src/app/vantu
SERVER=build/release/server/race_server
DATA=build/server-data

headless=false
for arg in "$@"; do
    [ "$arg" = "--headless" ] && headless=true
done
if ! $headless && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${VANTU_HEADLESS:-}" != 1 ]; then
    cat >&2 <<MSG
scripts/run.sh: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set).
The game can still run headless, offscreen, and write what it drew as a picture:
  scripts/run.sh --headless --autoplay --frames 900 --shot vantu.png
  scripts/run.sh --headless --autoplay --frames 900 --every 150 --shot vantu.png
Or run it on a machine with a desktop session (or forward X: ssh -X).
MSG
    exit 2
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
# Ninja makes this a quick no-op when nothing changed.
cmake --build --preset release -j "$jobs" --target vantu race_server

listening() { (exec 3<>"/dev/tcp/$HOST/$PORT") 2>/dev/null; }

server_pid=""
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
}
trap stop_server EXIT

if listening; then
    echo "scripts/run.sh: a server already listens on $HOST:$PORT; using it"
else
    mkdir -p "$DATA"
    "$SERVER" --host "$HOST" --port "$PORT" --data "$DATA" >"$DATA/race_server.log" 2>&1 &
    server_pid=$!
    # Wait for the server's "listening" line (at most 10 s) so the game's first poll finds it.
    for _ in $(seq 1 100); do
        grep -q "listening" "$DATA/race_server.log" 2>/dev/null && break
        if ! kill -0 "$server_pid" 2>/dev/null; then
            echo "scripts/run.sh: the race server did not start:" >&2
            cat "$DATA/race_server.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "scripts/run.sh: race server on http://$HOST:$PORT (log: $DATA/race_server.log)"
fi

status=0
"$GAME" --server "http://$HOST:$PORT" "$@" || status=$?
exit $status
