#!/usr/bin/env bash
# The Debian packages as an operator gets them. From the build folder $1: cpack makes vantu and
# vantu-race-server; lintian finds no error in them; both are unpacked (dpkg-deb -x) into a
# scratch root, where the race server runs with its settings from the environment, as its unit
# gives them, and the game runs headless and finds its data from where its program is (and
# says so, with status 1, when the data is not there); the unit passes systemd-analyze verify.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantu-packages.XXXXXX")
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
game_deb=$(ls "$scratch"/out/vantu_*.deb)
server_deb=$(ls "$scratch"/out/vantu-race-server_*.deb)
ls -l "$game_deb" "$server_deb"

echo "== lintian"
# Warnings are shown; an error fails the test.
lintian --fail-on error "$game_deb" "$server_deb" 2>&1 | grep -v "not recommended" || true
lintian --fail-on error "$game_deb" "$server_deb" >/dev/null 2>&1 || fail "lintian reports an error"

echo "== unpacked into a scratch root"
root="$scratch/root"
dpkg-deb -x "$game_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
[ -x "$root/usr/bin/vantu" ] || fail "no usr/bin/vantu"
[ -x "$root/usr/bin/race_server" ] || fail "no usr/bin/race_server"
[ -d "$root/usr/share/vantu/fonts" ] && [ -d "$root/usr/share/vantu/art" ] || fail "no game data in usr/share/vantu"
[ -f "$root/etc/default/vantu-race-server" ] || fail "no /etc/default/vantu-race-server"
dpkg-deb -I "$server_deb" conffiles | grep -qx /etc/default/vantu-race-server || fail "the settings file is no conffile"

echo "== the race server, its data folder from the environment"
"$root/usr/bin/race_server" --version
mkdir -p "$scratch/state"
VANTU_DATA="$scratch/state" VANTU_PORT=0 "$root/usr/bin/race_server" >"$scratch/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 200); do
    grep -q "listening on" "$scratch/server.log" && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$scratch/server.log"; fail "the race server exited"; }
    sleep 0.1
done
grep -q "listening on" "$scratch/server.log" || { cat "$scratch/server.log"; fail "the race server did not start"; }
head -1 "$scratch/server.log"
port=$(head -1 "$scratch/server.log" | sed -n 's/.*:\([0-9]*\)$/\1/p')
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /livez HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
reply=$(cat <&3)
exec 3<&-
echo "$reply" | head -1
echo "$reply" | head -1 | grep -q " 200 " || fail "/livez did not answer 200"
kill "$server_pid"
wait "$server_pid" || true
server_pid=""
[ -f "$scratch/state/race_server.db" ] || fail "the leaderboards are not in \$VANTU_DATA"

echo "== the game, headless, its data found from where it is installed"
"$root/usr/bin/vantu" --version
"$root/usr/bin/vantu" --headless --autoplay --frames 30 --shot "$scratch/shot.png" || fail "the game did not run"
[ -s "$scratch/shot.png" ] || fail "the game wrote no picture"
# Moved elsewhere, --data points at it.
mv "$root/usr/share/vantu" "$scratch/moved-data"
"$root/usr/bin/vantu" --headless --frames 5 --data "$scratch/moved-data" --shot "$scratch/moved.png" >/dev/null ||
    fail "the game did not run from moved data"
# No data where it looks (and an empty folder given): an error on stderr and status 1.
mkdir -p "$scratch/empty"
for data in "" "--data=$scratch/empty"; do
    set +e
    "$root/usr/bin/vantu" --headless --frames 5 $data >"$scratch/out.txt" 2>"$scratch/err.txt"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "without data the game exited with $status"
    grep -q "the game's data is not in" "$scratch/err.txt" || fail "without data the game said: $(cat "$scratch/err.txt")"
    cat "$scratch/err.txt"
done

echo "== systemd-analyze verify"
# The unit is checked inside the scratch root (its ExecStart is the unpacked program), beside
# a copy of this machine's own units it refers to (multi-user.target, network-online.target).
mkdir -p "$scratch/units/usr/lib/systemd" "$scratch/units/usr/bin"
cp -a /usr/lib/systemd/system "$scratch/units/usr/lib/systemd/"
ln -s usr/lib "$scratch/units/lib"
cp "$root/lib/systemd/system/vantu-race-server.service" "$scratch/units/usr/lib/systemd/system/"
cp "$root/usr/bin/race_server" "$scratch/units/usr/bin/"
if ! systemd-analyze verify --root="$scratch/units" "$scratch/units/usr/lib/systemd/system/vantu-race-server.service" \
    >"$scratch/verify.txt" 2>&1; then
    cat "$scratch/verify.txt"
    fail "systemd-analyze verify refused the unit"
fi
# Anything it says is a fault it did not count as one (an unknown setting, say).
if [ -s "$scratch/verify.txt" ]; then
    cat "$scratch/verify.txt"
    fail "systemd-analyze verify had remarks"
fi
echo "systemd-analyze verify: no remarks"
echo "PASS"
