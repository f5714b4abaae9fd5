#!/usr/bin/env bash
# k7wav speed, side by side with sox writing a square wave of the same duration (needs hyperfine and
# sox).
#   bash bench/k7wav_bench.sh [bin-dir]
# The images are those bandrel_mo5 and bandrel_to7 write of a 32 KB listing, with a gap before each
# of its data blocks. Target: the sound of each, at 44100 Hz in 16 bits, within 1x the wall time of
# `sox -n -r 44100 -b 16 out.wav synth DURATION square 1200` for the same duration. Reading the
# sound back to an image is timed beside `sox FILE -n`, which reads the same file and throws it
# away. Both run on one core (taskset), so that a busy machine moves them alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
numbered_listing listing.txt $((32 * 1024))
"$bin/bandrel_mo5" listing.txt
"$bin/bandrel_to7" listing.txt
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

for image in LISTING_MO5.K7 LISTING_TO7.K7; do
  sound=${image%.K7}.wav
  "$bin/k7wav" -o "$sound" "$image"
  duration=$(soxi -D "$sound")
  echo "== $image ($(stat -c %s "$image") bytes): $duration s of sound, $(stat -c %s "$sound") bytes"
  "${pin[@]}" hyperfine --style basic --warmup 3 --runs 20 -N \
    "$bin/k7wav -o out.wav $image" \
    "sox -n -r 44100 -b 16 square.wav synth $duration square 1200"
  "${pin[@]}" hyperfine --style basic --warmup 1 --runs 5 -N \
    "$bin/k7wav -f -o back.K7 $sound" \
    "sox $sound -n"
  cmp back.K7 "$image"
done
