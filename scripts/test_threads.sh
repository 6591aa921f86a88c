#!/usr/bin/env bash
# Builds the tracer and its tests with ThreadSanitizer into build-tsan (the
# desktop window, the benchmarks and orvane-mpi left out) and runs the tests; whole
# renders run on several threads by default. Any data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=build-tsan
cmake -S . -B "$build" -DORVANE_TSAN=ON -DORVANE_BUILD_GUI=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_MPI=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target orvane orvane_tests
cd "$build"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
ctest --output-on-failure -j"$(nproc)"
