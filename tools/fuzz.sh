#!/usr/bin/env bash
# Builds the fuzz preset (clang, AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and runs every fuzz target for a bounded time.
#   tools/fuzz.sh [seconds per target, default 60]
# The seeds in tests/fuzz/corpus/<target>/ are read; what a run finds stays
# in build-fuzz/corpus/<target>/ for the next run. A crash fails the script
# and leaves its input in build-fuzz/ (crash-*).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

targets=()
for source in tests/fuzz/*_fuzz.cc; do
  targets+=("$(basename "$source" .cc)")
done

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz --target "${targets[@]}"

for target in "${targets[@]}"; do
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  seeds="tests/fuzz/corpus/$target"
  echo "== $target for ${seconds}s"
  (cd build-fuzz && "./tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "corpus/$target" "../$seeds")
done
