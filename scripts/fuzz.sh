#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for a while on
# its corpus in tests/fuzz/corpus. Exits non-zero on the first finding, whose
# input is left in build-fuzz/findings/<target>/.
#
#   scripts/fuzz.sh [seconds per target (30)] [target ...]
#
# Targets: scene options generated targa gif iff dump png (all by default).
# FUZZ_SEED fixes libFuzzer's seed and FUZZ_TIMEOUT the seconds one input may
# take before it counts as a hang (10); CI sets both so that its short runs
# repeat and a slow machine does not report a legitimately long render.
# New inputs found on the way go to build-fuzz/corpus/<target>, not into
# the repository; `-merge=1` them into tests/fuzz/corpus by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(scene options generated targa gif iff dump png)

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DORVANE_FUZZ=ON -DORVANE_BUILD_GUI=OFF \
      -DORVANE_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
cmake --build "$build" -j"$jobs" --target fuzzers

root="$PWD"
status=0
passed=0
failed=0
for t in "${targets[@]}"; do
  corpus="$root/$build/corpus/$t"
  findings="$root/$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  extra=()
  [ "$t" = scene ] && extra+=(-dict="$root/tests/fuzz/scene.dict" -max_len=8192)
  echo "== fuzz_$t for ${seconds}s"
  # The scratch files of the runs stay in the findings folder.
  [ -n "${FUZZ_SEED:-}" ] && extra+=(-seed="$FUZZ_SEED")
  if ! (cd "$findings" && "$root/$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" \
          -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${extra[@]}" \
          "$corpus" "$root/tests/fuzz/corpus/$t" 2>"$findings/log"); then
    tail -n 60 "$findings/log"
    echo "fuzz_$t found a failure; its input is in $findings"
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|DONE" "$findings/log" | tail -n 3
  fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
