#!/usr/bin/env bash
# k7tok beside bandrel_mo5 on the same 32 KB listing, start-up included, each writing its MO5 image
# with no older image there (needs hyperfine and python3). Target: k7tok -m mo5 within 1.2x the
# wall time of bandrel_mo5. The pair runs in alternating rounds on one core (taskset), so that a busy
# machine moves both alike; printed are the medians of all rounds and their ratio.
#   bash bench/k7tok_bench.sh [bin-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM  # both run as console programs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
numbered_listing listing.txt $((32 * 1024))
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

rounds=10
for round in $(seq "$rounds"); do
  "${pin[@]}" hyperfine --style none -N --warmup 5 --runs 50 --export-json "round$round.json" \
    --prepare "rm -f LISTING_MO5.K7" -n k7tok "$bin/k7tok -m mo5 listing.txt" \
    --prepare "rm -f LISTING_MO5.K7" -n bandrel_mo5 "$bin/bandrel_mo5 listing.txt" \
    > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }  # its warnings only when it fails
done

python3 - "$rounds" <<'PY'
import json, statistics, sys
times = {}
for round in range(1, int(sys.argv[1]) + 1):
    for result in json.load(open(f"round{round}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
k7tok, bandrel = (statistics.median(times[name]) * 1e3 for name in ("k7tok", "bandrel_mo5"))
ratio = k7tok / bandrel
print(f"32 KB listing, MO5 image, no older image ({len(times['k7tok'])} runs each)")
print(f"  k7tok -m mo5   {k7tok:7.3f} ms")
print(f"  bandrel_mo5    {bandrel:7.3f} ms")
print(f"  ratio          {ratio:7.2f}x   (target <= 1.2x: {'met' if ratio <= 1.2 else 'MISSED'})")
PY
