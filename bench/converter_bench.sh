#!/usr/bin/env bash
# Converter speed and memory, side by side with cp of the same file (needs hyperfine and GNU time).
#   bash bench/converter_bench.sh [bin-dir]
# Targets, for first conversions (bench/cost_table.sh): 100 MB within 1.25x the wall time of cp, 1 KB
# within 1.15x cp; peak memory at most 2.5x the input size + 20 MB. Each run here but the first
# replaces the image the run before wrote, so its time holds the flush to the disk.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
numbered_listing small.txt 1024
numbered_listing big.txt $((100 * 1024 * 1024))

for machine in mo5 to7; do
  echo "== bandrel_$machine"
  hyperfine --style basic --warmup 5 --runs 200 -N \
    "$bin/bandrel_$machine small.txt" "cp small.txt copy.txt"
  hyperfine --style basic --warmup 1 --runs 10 \
    "$bin/bandrel_$machine big.txt" "cp big.txt copy.txt"
  for file in small.txt big.txt; do
    /usr/bin/time -f "$file: peak %M KB, wall %e s" "$bin/bandrel_$machine" "$file"
    /usr/bin/time -f "$file (cp): peak %M KB, wall %e s" cp "$file" copy.txt
  done
done
echo "input: $(stat -c %s big.txt) bytes"
