#!/usr/bin/env bash
# Builds Orvane and renders the bundled example scene to examples/spheres.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target orvane
build/orvane +Iexamples/spheres.orv +Oexamples/spheres.png +FP +W640 +H480 +Lexamples "$@"
echo "Wrote examples/spheres.png"
