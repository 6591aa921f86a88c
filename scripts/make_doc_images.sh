#!/usr/bin/env bash
# Renders every example scene (examples/*.orv) into docs/images/<name>.png
# with the built program, at the size the README shows them, and the sample
# sheets of the standard include library (docs/samples/library_*.orv,
# antialiased) into docs/images/library_*.png. Every picture
# in README.md and docs/ comes from here; run it after a change that is
# meant to alter a picture and commit the pictures with that change.
#
#     scripts/make_doc_images.sh [build-dir] [scene-name ...]
#
# The build directory defaults to build/. With scene names (e.g. "teapot"
# or "library_colors") only those pictures are made.
#
# Every scene renders on one thread (+MT1). Most pictures are the same on
# any number of threads, but a scene that takes random draws (optics.orv's
# jittered area light) gives one picture on one thread and another on
# several; one thread is the reference.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
[[ $# -gt 0 ]] && shift
orvane=$build/orvane
if [[ ! -x $orvane ]]; then
    echo "make_doc_images.sh: $orvane is not built (cmake --build $build --target orvane)" >&2
    exit 1
fi

# The pictures examples/maps.orv maps onto its surfaces are written, not committed.
python3 examples/make_map_pictures.py

width=640
height=480
mkdir -p docs/images

scenes=("$@")
if [[ ${#scenes[@]} -eq 0 ]]; then
    for f in examples/*.orv docs/samples/library_*.orv; do scenes+=("$(basename "$f" .orv)"); done
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for name in "${scenes[@]}"; do
    out=docs/images/$name.png
    if [[ -f examples/$name.orv ]]; then
        # +Lexamples finds the map pictures and the landscape's height map.
        "$orvane" "+Iexamples/$name.orv" "+O$out" +FP "+W$width" "+H$height" +Lexamples +MT1 -V >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
    elif [[ -f docs/samples/$name.orv ]]; then
        "$orvane" "+Idocs/samples/$name.orv" "+O$out" +FP "+W$width" "+H$height" +A0.3 +Linclude +MT1 -V >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
    else
        echo "make_doc_images.sh: no scene examples/$name.orv or docs/samples/$name.orv" >&2
        exit 1
    fi
    echo "wrote $out"
done
