#!/usr/bin/env bash
# Sets up what is missing (scripts/setup.sh), builds the game, its web build and the race server
# when needed, starts a race server on 127.0.0.1:4173 in the background (data under
# build/server-data) serving the web build, so http://127.0.0.1:4173/ plays in a browser, runs
# the desktop game against it, and stops the server when the game exits. Any arguments go to the
# desktop game:
#   scripts/run.sh                      play (and http://127.0.0.1:4173/ in a browser)
#   scripts/run.sh --level 7            start at level 7
#   scripts/run.sh --autoplay           watch the game play itself
#   scripts/run.sh --web                only the server and the web game, until Ctrl+C
# Without a display the server and the web game run on alone, until Ctrl+C.
# A race server already listening on 4173 is used as it is, and left running.
set -euo pipefail
cd "$(dirname "$0")/.."

HOST=127.0.0.1
PORT=${VANTU_PORT:-4173}  # another port: VANTU_PORT=4180 scripts/run.sh
GAME=build/release/src/app/vantu
SERVER=build/release/server/race_server
SITE=build/web/site
DATA=build/server-data

headless=false
web_only=false
game_args=()
for arg in "$@"; do
    case "$arg" in
        --headless) headless=true; game_args+=("$arg") ;;
        --web) web_only=true ;;
        *) game_args+=("$arg") ;;
    esac
done
if ! $headless && ! $web_only && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${VANTU_HEADLESS:-}" != 1 ]; then
    cat >&2 <<MSG
scripts/run.sh: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so only the
race server and the web game start: open http://$HOST:$PORT/ in a browser. Stop with Ctrl+C.
The desktop game can still run headless, offscreen, and write what it drew as a picture:
  scripts/run.sh --headless --autoplay --frames 900 --shot vantu.png
MSG
    web_only=true
fi

scripts/setup.sh --play

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
# Ninja makes these quick no-ops when nothing changed. The web build takes its pictures from the
# release build's data, so it comes second.
cmake --build --preset release -j "$jobs" --target vantu race_server
web_root=()
if command -v em++ >/dev/null; then
    NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null
    NODE_PATH=/usr/share/nodejs cmake --build build/web -j "$jobs" --target vantu
    web_root=(--web-root "$SITE")
else
    echo "scripts/run.sh: emscripten is missing (scripts/setup.sh without --play installs it); no web game" >&2
fi

listening() { (exec 3<>"/dev/tcp/$HOST/$PORT") 2>/dev/null; }

server_pid=""
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

if listening; then
    echo "scripts/run.sh: a server already listens on $HOST:$PORT; using it"
else
    mkdir -p "$DATA"
    "$SERVER" --host "$HOST" --port "$PORT" --data "$DATA" "${web_root[@]}" >"$DATA/race_server.log" 2>&1 &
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
    [ ${#web_root[@]} -gt 0 ] && echo "scripts/run.sh: the web game is at http://$HOST:$PORT/"
fi

if $web_only; then
    if [ -z "$server_pid" ]; then exit 0; fi
    wait "$server_pid"
    exit $?
fi

status=0
"$GAME" --server "http://$HOST:$PORT" "${game_args[@]}" || status=$?
exit $status
