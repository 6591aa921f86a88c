#!/usr/bin/env bash
# Builds Orvane and runs every test. With ORVANE_SANITIZE=ON in the
# environment it builds into build-asan with the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
sanitize="${ORVANE_SANITIZE:-OFF}"
build=build
[ "$sanitize" = "ON" ] && build=build-asan
cmake -S . -B "$build" -DORVANE_SANITIZE="$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
