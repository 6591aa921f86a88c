#!/usr/bin/env bash
# Renders the sample sheets of the standard include library
# (docs/samples/library_*.orv, one per file of include/) to
# docs/images/library_*.png with the program in build/ (built if missing).
# Usage: scripts/make_library_sheets.sh [more option words for every render]
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -x build/orvane ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target orvane
fi
mkdir -p docs/images
for scene in docs/samples/library_*.orv; do
    name=$(basename "$scene" .orv)
    build/orvane +I"$scene" +Odocs/images/"$name".png +FP +W640 +H480 +A0.3 +Linclude -V "$@" >/dev/null
    echo "Wrote docs/images/$name.png"
done
