#!/usr/bin/env bash
# Builds Orvane and renders the bundled example scene to examples/spheres.tga
# (and examples/spheres.png for viewing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target orvane
build/orvane +Iexamples/spheres.orv +Oexamples/spheres.tga +W640 +H480 +Lexamples "$@"
if command -v convert >/dev/null 2>&1; then
  convert examples/spheres.tga examples/spheres.png && echo "Wrote examples/spheres.tga and examples/spheres.png"
else
  echo "Wrote examples/spheres.tga"
fi
