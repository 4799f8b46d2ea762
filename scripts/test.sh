#!/usr/bin/env bash
# Sets up what is missing (scripts/setup.sh), builds everything and runs every test: the release
# build's whole suite (the web build in headless Chromium among it), then the logic again under
# the address and undefined-behaviour sanitizers, then each fuzz target for 10 s.
#   scripts/test.sh            everything
#   scripts/test.sh -L rules   only one area (any ctest arguments are passed through)
set -euo pipefail
cd "$(dirname "$0")/.."

# Whatever the build and the tests need is installed first (quick when all is there).
scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

# The capture tours (ctest -L tour) leave every screen they saw on one sheet per tour.
show_sheets() {
    for sheet in build/release/tours/*/contact-sheet.png; do
        if [ -f "$sheet" ]; then echo "contact sheet: $sheet"; fi
    done
}
trap show_sheets EXIT

cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs" "$@"

if [ $# -eq 0 ]; then
    # The logic again under the sanitizers: rules, the engine (headless GL included), the play
    # controller, the network client and duel controller (against a sanitized race server), the
    # rival replay, the kit, sprites, lobby and menus, the sound.
    # fontconfig's run-long caches are not the game's leaks; the build's art painter and the
    # tests look fonts up through it.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$jobs" \
        --target cli_test rules_test engine_test engine_platform_test engine_render_test engine_showcase_test \
            play_test balance net_test duel_test ui_test ui_kit_test ui_screens_test lobby_test leaderboard_test \
            audio_test vantu_cues
    ctest --preset asan -j "$jobs" -L 'cli|rules|engine|play|net|ui|audio'

    # Every parser of outside input under libFuzzer, briefly (scripts/fuzz.sh 600 hunts longer).
    scripts/fuzz.sh 10
fi
