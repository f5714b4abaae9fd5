#!/usr/bin/env bash
# k7disk beside bandrel_mo5, start-up included (needs hyperfine and python3): 1,000 runs of k7disk
# making a new disk (NEW.fd, 163,840 bytes) from a 30-line listing, and 1,000 of bandrel_mo5 making
# the MO5 image of the same listing, each with no older file there. Target: k7disk within 2x the
# wall time of bandrel_mo5. The pair runs in alternating rounds on one core (taskset), so that a busy
# machine moves both alike; printed are the medians of all rounds and their ratio.
#   bash bench/k7disk_bench.sh [bin-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM  # both run as console programs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
with open("listing.bas", "wb") as out:
    for n in range(10, 310, 10):
        out.write(b'%d PRINT "HELLO, WORLD: A LINE OF A LISTING";A$;B\r\n' % n)
PY
"$bin/k7disk" NEW.fd listing.bas  # no warning, no refusal: the run measured is a whole one
rm NEW.fd
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

rounds=10
for round in $(seq "$rounds"); do
  "${pin[@]}" hyperfine --style none -N --warmup 5 --runs 100 --export-json "round$round.json" \
    --prepare "rm -f NEW.fd" -n k7disk "$bin/k7disk NEW.fd listing.bas" \
    --prepare "rm -f LISTING_MO5.K7" -n bandrel_mo5 "$bin/bandrel_mo5 listing.bas" \
    > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }  # its warnings only when it fails
done

python3 - "$rounds" <<'PY'
import json, statistics, sys
times = {}
for round in range(1, int(sys.argv[1]) + 1):
    for result in json.load(open(f"round{round}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
k7disk, bandrel = (statistics.median(times[name]) * 1e3 for name in ("k7disk", "bandrel_mo5"))
ratio = k7disk / bandrel
print(f"30-line listing: a new 40-track .fd, and its MO5 image ({len(times['k7disk'])} runs each)")
print(f"  k7disk NEW.fd  {k7disk:7.3f} ms")
print(f"  bandrel_mo5    {bandrel:7.3f} ms")
print(f"  ratio          {ratio:7.2f}x   (target <= 2x: {'met' if ratio <= 2 else 'MISSED'})")
PY
