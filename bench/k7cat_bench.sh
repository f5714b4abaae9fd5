#!/usr/bin/env bash
# k7cat speed and memory, side by side with cat of the same image (needs hyperfine and GNU time).
#   bash bench/k7cat_bench.sh [bin-dir]
# The images are those bandrel_mo5 and bandrel_to7 write of a 100 MB listing. Targets: k7cat within
# 2x the wall time of cat, writing to a file and to /dev/null; peak memory under 10 MB. Both run on
# one core (taskset), so that a busy machine moves them alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
numbered_listing big.txt $((100 * 1024 * 1024))
"$bin/bandrel_mo5" big.txt
"$bin/bandrel_to7" big.txt
rm big.txt
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

for image in BIG_MO5.K7 BIG_TO7.K7; do
  echo "== $image ($(stat -c %s "$image") bytes)"
  for output in /dev/null "$work/out.txt"; do
    echo "-- to $output"
    "${pin[@]}" hyperfine --style basic --warmup 3 --runs 30 -N --output="$output" \
      "$bin/k7cat $image" "cat $image"
  done
  /usr/bin/time -f "$image: peak %M KB, wall %e s" "$bin/k7cat" "$image" > /dev/null
  /usr/bin/time -f "$image --list: peak %M KB, wall %e s" "$bin/k7cat" --list "$image" > /dev/null
  /usr/bin/time -f "$image (cat): peak %M KB, wall %e s" cat "$image" > /dev/null
done
