#!/usr/bin/env bash
# k7cat -l of 1,000 floppy images, 500 .fd and 500 .sap, each with a dozen tokenized programs and
# pieces of machine code filling about half of it, in one run to /dev/null, side by side with cat
# of the same files (needs hyperfine and python3). Every SAP record's CRC is checked. Target: k7cat
# within 1x the wall time of cat.
#   bash bench/k7cat_disk_bench.sh [bin-dir]      (default build/bin)
# Both sides run on one core (taskset), so that a busy machine moves them alike.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

mkdir "$work/disks"
PYTHONPATH="$here/../tests" python3 - "$work/disks" <<'PY'
import random
import sys

import disk_reference as dr

rng = random.Random(3)
folder = sys.argv[1]
# The DOS's order of first blocks: tracks 19, 18, 21, 17, 22, ... each first half then second.
order = []
for below, above in zip(range(19, -1, -1), range(21, 41)):
    order += [2 * below, 2 * below + 1] + ([2 * above, 2 * above + 1] if above < 40 else [])

def program(size):
    lines, number, length = [], 10, 0
    while length < size:
        lines.append((number, b'\xAB"HELLO, WORLD";A$;B:\x87\xBB%d' % (number + 10)))
        length += 5 + len(lines[-1][1])
        number += 10
    return dr.tokenized(lines, first_link=0x2600)

def code(size):
    data = bytes(rng.randrange(256) for _ in range(64)) * (size // 64 + 1)
    return b"\x00" + size.to_bytes(2, "big") + b"\x60\x00" + data[:size] + b"\xff\x00\x00\x60\x00"

for n in range(1000):
    face = dr.Face()
    free = [block for block in order if block not in (40, 41)]
    for slot in range(12):
        kind = rng.randrange(2)
        data = program(rng.randrange(2000, 8000)) if kind == 0 else code(rng.randrange(2000, 8000))
        sectors = len(data) // 255 + 1
        blocks, free = free[:(sectors + 7) // 8], free[(sectors + 7) // 8:]
        face.put(slot, b"F%02d" % slot, b"BAS" if kind == 0 else b"BIN", 2 * kind, 0x00, data, blocks)
    if n % 2 == 0:
        open("%s/%04d.fd" % (folder, n), "wb").write(dr.fd(face))
    else:
        open("%s/%04d.sap" % (folder, n), "wb").write(dr.sap(face))
PY
cd "$work/disks"
echo "== 1,000 disk images, $(du -sb . | cut -f1) bytes, listed to /dev/null"
files=$(echo *.fd *.sap)
"$bin/k7cat" -l $files > /dev/null  # sound: no fault, exit status 0
"${pin[@]}" hyperfine --style basic --warmup 3 --runs 20 -N --output=/dev/null \
  -n "k7cat -l" "$bin/k7cat -l $files" -n cat "cat $files"
