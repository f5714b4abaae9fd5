#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a fixed time from its seed corpus; a crash or
# a broken promise fails the run. Prints the executions and the coverage of each target.
#   bash fuzz/run.sh [seconds-per-target]     (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK7KIT_FUZZ=ON > /dev/null
cmake --build build-fuzz -j "$(nproc)" > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
printf '%-20s %12s %8s %8s\n' target executions cov ft
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  mkdir -p "$work/$target"
  cp "$corpus"* "$work/$target/"
  log="$work/$target.log"
  # Found inputs stay in the scratch corpus; crashes are written beside the log.
  if ! (cd "$work" && "$OLDPWD/build-fuzz/bin/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
         -artifact_prefix="$work/$target-" "$work/$target" > "$log" 2>&1); then
    status=1
    echo "== $target FAILED:"
    grep -E -A20 "ERROR|broken promise|deadly signal" "$log" | head -40
    for artifact in "$work/$target"-*; do [ -e "$artifact" ] && xxd "$artifact" | head -20; done
  fi
  executions=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo '?')
  features=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || echo '?')
  printf '%-20s %12s %8s %8s\n' "$target" "$executions" "$coverage" "$features"
done
exit $status
