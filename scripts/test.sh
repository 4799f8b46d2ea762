#!/usr/bin/env bash
# Sets up what is missing (scripts/setup.sh), builds everything and runs every test: the release
# build's whole suite (the web build in headless Chromium among it), then the logic again under
# the address and undefined-behaviour sanitizers, then each fuzz target for 10 s.
#   scripts/test.sh            everything
#   scripts/test.sh -L rules   only one area (any ctest arguments are passed through)
# Every stage runs even when an earlier one failed (a failed build still lets the sanitizers and
# the fuzzers say what they find); the end lists each stage with its result and its time, and
# the exit status is non-zero when any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

# ---- The stages. Each is a function run with `set -e`: its first failing command ends it.

stage_setup() {
    # Whatever the build and the tests need is installed first (quick when all is there).
    scripts/setup.sh
}

stage_release_build() {
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$jobs"
}

stage_release_tests() {
    # Twice as many tests as cores: many spend their time waiting on the race server's clock or a
    # browser, and the busy ones claim their cores (PROCESSORS) so the count stays fair.
    ctest --preset release -j "$((2 * jobs))" "$@"
}

stage_sanitizers() {
    # The logic again under the sanitizers: rules, the engine (headless GL included), the play
    # controller, the network client and duel controller (against the release race server: the
    # server's own code is not what these tests look at), the rival replay, the kit, sprites,
    # lobby and menus, the sound.
    # fontconfig's run-long caches are not the game's leaks; the build's art painter and the
    # tests look fonts up through it.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$jobs" \
        --target cli_test rules_test engine_test engine_platform_test engine_render_test engine_showcase_test \
            play_test balance net_test duel_test ui_test ui_kit_test ui_screens_test lobby_test leaderboard_test \
            audio_test vantu_cues
    ctest --preset asan -j "$jobs" -L 'cli|rules|engine|play|net|ui|audio'
}

stage_fuzz() {
    # Every parser of outside input under libFuzzer, briefly (scripts/fuzz.sh 600 hunts longer).
    scripts/fuzz.sh 10
}

# ---- Running and reporting.

summary=()
failures=0

# stage "name" function [arguments]: runs one stage in a subshell (so `set -e` ends only that
# stage), timed, and notes the result for the summary.
stage() {
    local name=$1 start=$SECONDS status
    shift
    echo "==== $name (from $(date -u +%T) UTC)"
    (set -e; "$@")
    status=$?
    # Ctrl+C ends the whole run, not only the stage at hand.
    if [ "$status" -eq 130 ]; then exit 130; fi
    local took=$((SECONDS - start)) result=passed
    if [ "$status" -ne 0 ]; then result="FAILED (exit $status)"; failures=$((failures + 1)); fi
    summary+=("$(printf '%-16s %-18s %3dm%02ds' "$name" "$result" $((took / 60)) $((took % 60)))")
}

# The end of the run: the capture tours' contact sheets (ctest -L tour leaves every screen a tour
# saw on one sheet), then one line per stage.
report() {
    for sheet in build/release/tours/*/contact-sheet.png; do
        if [ -f "$sheet" ]; then echo "contact sheet: $sheet"; fi
    done
    echo "==== summary"
    printf '%s\n' "${summary[@]}"
    printf '%-16s %-18s %3dm%02ds\n' "total" "$([ "$failures" -eq 0 ] && echo passed || echo "$failures failed")" \
        $((SECONDS / 60)) $((SECONDS % 60))
}
trap report EXIT

stage setup stage_setup
stage "release build" stage_release_build
stage "release tests" stage_release_tests "$@"
if [ $# -eq 0 ]; then
    stage sanitizers stage_sanitizers
    stage fuzz stage_fuzz
fi

[ "$failures" -eq 0 ]
