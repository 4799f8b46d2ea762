#!/usr/bin/env bash
# Builds the web preset (emscripten) and runs the browser tests against it.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web
node --test tests/web/
