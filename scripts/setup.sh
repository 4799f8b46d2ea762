#!/usr/bin/env bash
# Set-up of a Debian 12 machine: every system package the build, the game and the tests need,
# and the npm packages (fonts, the browser-test driver). scripts/run.sh calls it with --play
# (only what building and playing need), scripts/test.sh without (everything), so a fresh
# machine needs nothing else; when everything is present it takes a moment and touches
# nothing. Works as root and, for other users, through sudo.
#   scripts/setup.sh           everything: play, build, test
#   scripts/setup.sh --play    only what building and playing the game need
set -euo pipefail
cd "$(dirname "$0")/.."

# What playing needs: building the game and the race server, and running them.
play_packages=(
    build-essential cmake ninja-build pkg-config   # compiler and build
    nlohmann-json3-dev                             # JSON for boards on the wire
    libboost-dev libsqlite3-dev                    # race server: Asio/Beast HTTP, leaderboards
    libhiredis-dev                                 # race server on several processes
    libutf8proc-dev                                # player names: NFKC and case folding
    libcli11-dev                                   # every program's command line (--help, --version)
    libcairo2-dev libvorbis-dev libogg-dev         # build-time art painting and music encoding
    libcurl4-openssl-dev                           # non-blocking HTTP client (desktop)
    libstb-dev                                     # PNG/JPEG/Vorbis decoding and image writing
    libsdl2-dev libgles-dev libegl-dev             # engine: window, input, audio, GLES 3 context
    libegl-mesa0 libgl1-mesa-dri                   # engine: software GL (llvmpipe) for headless runs
    woff2 libfontconfig-dev                        # game fonts: WOFF2 unpacking, system fallbacks
    fonttools                                      # game fonts: the Latin cut of the bundled faces
    nodejs                                         # the game's fonts come from npm (@fontsource)
    emscripten                                     # the web build the local race server serves
)
# What the tests add: test libraries, the real Redis and proxy, the web build and its browser,
# the fuzzers, the packaging checks.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev     # tests and benchmarks
    redis-server                                   # race server tests: several processes on Redis
    haproxy nginx                                  # race server tests: real proxies in front
    brotli                                         # web build: .br twins of the site's files
    clang libclang-rt-14-dev                       # fuzz targets (libFuzzer with ASan/UBSan)
    util-linux                                     # prlimit, for the server's descriptor-limit test
    stress-ng                                      # every core busy beside the tests, which must not need an idle machine
    python3-minimal                                # the include-order check (tools/check_layers.py)
    fonts-dejavu-core                              # engine tests: a TrueType font to render
    chromium                                       # the web build's browser tests
    dpkg-dev fakeroot lintian systemd              # packages: cpack -G DEB, lintian, systemd-analyze
)

packages=("${play_packages[@]}")
if [ "${1:-}" != "--play" ]; then packages+=("${test_packages[@]}"); fi

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Another set-up (a second checkout's test run, say) may hold the package lock: wait for it
# rather than fail.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo[@]}" "${apt[@]}" update -qq
    "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "setup: all system packages present"
fi

# Fonts and browser-test tools from npm (playwright-core drives the Debian chromium installed
# above). npm records what it installed in node_modules/.package-lock.json; while that is newer
# than the lock file, the packages are already the locked ones.
if [ -f package.json ] && command -v npm >/dev/null; then
    if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
        echo "setup: installing the npm packages"
        npm ci --no-audit --no-fund --silent
    else
        echo "setup: npm packages present"
    fi
fi
