#!/usr/bin/env bash
# Converter speed and memory, side by side with cp of the same file (needs hyperfine and GNU time).
#   bash bench/converter_bench.sh [bin-dir]
# Targets: 100 MB within 1.5x the wall time of cp; 1 KB within 2x cp; peak memory at most
# 2.5x the input size + 20 MB.
set -euo pipefail
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A listing of numbered BASIC lines with CR LF ends, repeated up to the wanted size.
make_listing() {  # name bytes
  python3 - "$1" "$2" <<'PY'
import sys
name, size = sys.argv[1], int(sys.argv[2])
line = b'%d PRINT "HELLO, WORLD: A LINE OF A LISTING";A$;B\r\n'
chunk = b"".join(line % n for n in range(10, 100000, 10))
with open(name, "wb") as f:
    written = 0
    while written < size:
        part = chunk[: size - written]
        f.write(part)
        written += len(part)
PY
}

make_listing small.txt 1024
make_listing big.txt $((100 * 1024 * 1024))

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
