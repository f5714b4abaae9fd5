#!/usr/bin/env bash
# k7bin beside bandrel_mo5, start-up included, each writing its MO5 image with no older image there
# (needs hyperfine and python3): k7bin of 32 KB of code as S-records (32 bytes a line, as assemblers
# write them), bandrel_mo5 of a 32 KB listing. Target: k7bin -m mo5 within 1.2x the wall time of
# bandrel_mo5. The pair runs in alternating rounds on one core (taskset), so that a busy machine
# moves both alike; printed are the medians of all rounds and their ratio.
#   bash bench/k7bin_bench.sh [bin-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM  # both run as console programs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

source "$here/listings.sh"
numbered_listing listing.txt $((32 * 1024))
python3 - <<'PY'
import random
random.seed(7)
code = bytes(random.randrange(256) for _ in range(32 * 1024))
def line(kind, fields):
    count = len(fields) + 1
    return "S%s%02X%s%02X\n" % (kind, count, fields.hex().upper(), ~(count + sum(fields)) & 0xFF)
with open("code.s19", "w") as out:
    for at in range(0, len(code), 32):
        out.write(line("1", (0x2000 + at).to_bytes(2, "big") + code[at:at + 32]))
    out.write(line("9", (0x2000).to_bytes(2, "big")))
PY
"$bin/k7bin" -m mo5 -o CODE.K7 code.s19  # no warning, no refusal: the run measured is a whole one
pin=()
command -v taskset > /dev/null && pin=(taskset -c "${K7KIT_BENCH_CPU:-1}")

rounds=10
for round in $(seq "$rounds"); do
  "${pin[@]}" hyperfine --style none -N --warmup 5 --runs 50 --export-json "round$round.json" \
    --prepare "rm -f CODE.K7" -n k7bin "$bin/k7bin -m mo5 -o CODE.K7 code.s19" \
    --prepare "rm -f LISTING_MO5.K7" -n bandrel_mo5 "$bin/bandrel_mo5 listing.txt" \
    > /dev/null 2> hyperfine.log || { cat hyperfine.log >&2; exit 1; }  # its warnings only when it fails
done

python3 - "$rounds" "$(stat -c %s code.s19)" <<'PY'
import json, statistics, sys
times = {}
for round in range(1, int(sys.argv[1]) + 1):
    for result in json.load(open(f"round{round}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
k7bin, bandrel = (statistics.median(times[name]) * 1e3 for name in ("k7bin", "bandrel_mo5"))
ratio = k7bin / bandrel
print(f"32 KB of code as S-records ({int(sys.argv[2]) // 1024} KB), 32 KB listing, MO5 image, "
      f"no older image ({len(times['k7bin'])} runs each)")
print(f"  k7bin -m mo5   {k7bin:7.3f} ms")
print(f"  bandrel_mo5    {bandrel:7.3f} ms")
print(f"  ratio          {ratio:7.2f}x   (target <= 1.2x: {'met' if ratio <= 1.2 else 'MISSED'})")
PY
