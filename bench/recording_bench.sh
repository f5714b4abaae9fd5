#!/usr/bin/env bash
# k7cat reading recordings: speed beside sox reading the same file and throwing it away, and memory
# (needs hyperfine, sox and GNU time).
#   bash bench/recording_bench.sh [bin-dir]
# The recordings are 10 minutes of mono 16-bit sound at 44100 Hz of each family, made by repeating
# the sound of a converted listing that tests/k7_sound_reference.py writes. Targets: k7cat within
# 1.5x the wall time of `sox FILE -n`; peak memory under 16 MB, the same for a recording three times
# as long. Both run on one core (taskset), so that a busy machine moves them alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
numbered_listing tape.txt 4000
"$bin/bandrel_mo5" tape.txt
"$bin/bandrel_to7" tape.txt
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

for machine in mo5 to7; do
  image=TAPE_${machine^^}.K7
  PYTHONPATH="$here/../tests" python3 -c "
import sys, k7_sound_reference as r
r.write_wav('one.wav', open('$image', 'rb').read(), '$machine', rate=44100, bits=16)"
  length=$(soxi -D one.wav)
  # Whole copies of the tape, so that the recording ends after a file as a real one does.
  sox one.wav long10.wav repeat "$(python3 -c "print(round(600 / $length) - 1)")"
  sox one.wav long30.wav repeat "$(python3 -c "print(round(1800 / $length) - 1)")"
  echo "== $machine: $(soxi -d long10.wav) of sound, $(stat -c %s long10.wav) bytes"
  "${pin[@]}" hyperfine --style basic --warmup 2 --runs 10 -N --output=/dev/null \
    "$bin/k7cat long10.wav" "$bin/k7cat --list long10.wav" "sox long10.wav -n"
  for recording in long10.wav long30.wav; do
    /usr/bin/time -f "$machine $recording: peak %M KB, wall %e s" "$bin/k7cat" "$recording" > /dev/null
  done
  /usr/bin/time -f "$machine long10.wav (sox): peak %M KB, wall %e s" sox long10.wav -n
done
