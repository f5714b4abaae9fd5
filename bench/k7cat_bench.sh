#!/usr/bin/env bash
# k7cat speed and memory, side by side with cat of the same bytes (needs hyperfine, GNU time, python3).
#   bash bench/k7cat_bench.sh [bin-dir] [big|many|extract|all]      (default build/bin, all)
# big: the images bandrel_mo5 and bandrel_to7 write of a 100 MB listing, to /dev/null and to a file.
#   Targets: k7cat within 2x the wall time of cat; peak memory under 10 MB.
# many: 10,000 images of 1 to 32 KB listed in one run to /dev/null, once as text images that the
#   converters write and once as tokenized BASIC programs (header mode 0x00) written here. Target:
#   k7cat within 1x the wall time of cat of the same files.
# extract: k7cat -x of the 10,000 tokenized images into an empty folder, each program a file of its
#   own, against cp -r of the folder that holds them: both make 10,000 files. Target: within 2x.
# Both sides run on one core (taskset), so that a busy machine moves them alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
cases=${2:-all}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

if [ "$cases" = big ] || [ "$cases" = all ]; then
  numbered_listing big.txt $((100 * 1024 * 1024))
  "$bin/bandrel_mo5" big.txt
  "$bin/bandrel_to7" big.txt
  rm big.txt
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
  rm -f BIG_MO5.K7 BIG_TO7.K7 out.txt
fi

if [ "$cases" != big ]; then
  # Text images: listings of 1 to 32 KB, every other one for each machine.
  mkdir text tokenized
  python3 - <<'PY'
import random
rng = random.Random(1)
for n in range(10000):
    size = rng.randrange(1024, 32 * 1024 + 1)
    lines, number = [], 10
    while sum(map(len, lines)) < size:
        lines.append(b'%d PRINT "HELLO, WORLD";A$;B:GOTO %d\r\n' % (number, number + 10))
        number += 10
    open("text/%04d.txt" % n, "wb").write(b"".join(lines)[:size])
PY
  (cd text && for listing in *.txt; do
     number=${listing%.txt}
     if (( 10#$number % 2 == 0 )); then machine=mo5; else machine=to7; fi
     "$bin/bandrel_$machine" "$listing" > /dev/null && rm "$listing"
   done)
  # Tokenized programs: the data payloads hold FF, a two-byte length, lines of link (2 bytes),
  # number (2 bytes), tokens and 00, then 00 00; framed in blocks as the machines write them.
  python3 - <<'PY'
import random
rng = random.Random(2)
# Filler, sync bytes, bytes a data block holds, header length, length byte bias, checksum rule.
families = {
    "MO5": (0x01, 16, b"\x3C\x5A", 254, 14, 2, lambda kind, length, payload: -sum(payload) % 256),
    "TO7": (0xFF, 10, b"\x01\x3C", 255, 20, 0, lambda kind, length, payload: (kind + length + sum(payload)) % 256),
}
def image(family, name, program):
    filler, leader, sync, capacity, header_length, bias, checksum = families[family]
    def block(kind, payload):
        length = (len(payload) + bias) % 256
        return bytes([filler]) * leader + sync + bytes([kind, length]) + payload + \
            bytes([checksum(kind, length, payload)])
    header = name.ljust(8).encode() + b"BAS" + bytes([0x00, 0x00, 0xFF])
    out = [block(0x00, header.ljust(header_length, b"\x00"))]
    out += [block(0x01, program[i:i + capacity]) for i in range(0, len(program), capacity)]
    out.append(block(0xFF, b""))
    return b"".join(out)
# 10 PRINT"HELLO, WORLD";A$;B:GOTO 20 with PRINT AB, GO 87, TO BB.
def program(size):
    lines, number, link = [], 10, 0x25A5
    while sum(map(len, lines)) < size:
        text = b'\xAB"HELLO, WORLD";A$;B:\x87\xBB%d' % (number + 10)
        link += 4 + len(text) + 1
        lines.append(link.to_bytes(2, "big") + number.to_bytes(2, "big") + text + b"\x00")
        number += 10
    body = b"".join(lines) + b"\x00\x00"
    return b"\xFF" + len(body).to_bytes(2, "big") + body
for n in range(10000):
    family = "MO5" if n % 2 == 0 else "TO7"
    open("tokenized/%04d_%s.K7" % (n, family), "wb").write(
        image(family, "P%05d" % n, program(rng.randrange(1024, 32 * 1024 + 1))))
PY
  # Short names, given from inside the folder: the whole list is one argument of hyperfine.
  kinds=(text tokenized)
  [ "$cases" = extract ] && kinds=()
  for kind in "${kinds[@]}"; do
    echo "== 10,000 $kind images, $(du -sb "$kind" | cut -f1) bytes, to /dev/null"
    files=$(cd "$kind" && echo *.K7)
    # A note on standard error (a tokenized program that this k7cat does not list) does not stop
    # the run: the time is what counts here.
    (cd "$kind" && "${pin[@]}" hyperfine --style basic --warmup 3 --runs 20 -N --ignore-failure \
      --output=/dev/null -n k7cat "$bin/k7cat $files" -n cat "cat $files")
  done
  if [ "$cases" != many ]; then
    echo "== k7cat -x of the 10,000 tokenized images into an empty folder, and cp -r of their folder"
    files=$(cd tokenized && echo *.K7)
    (cd tokenized && "${pin[@]}" hyperfine --style basic --warmup 3 --runs 20 \
      --prepare "rm -rf $work/extracted $work/copy && mkdir $work/extracted" \
      -n "k7cat -x" "$bin/k7cat -x -C $work/extracted $files" -n "cp -r" "cp -r $work/tokenized $work/copy")
  fi
fi
