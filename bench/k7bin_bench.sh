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
source "$here/paired_rounds.sh"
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
paired_rounds "32 KB of code as S-records ($(($(stat -c %s code.s19) / 1024)) KB), 32 KB listing, MO5 image, no older image" \
  1.2 10 50 \
  "k7bin -m mo5" "rm -f CODE.K7" "$bin/k7bin -m mo5 -o CODE.K7 code.s19" \
  bandrel_mo5 "rm -f LISTING_MO5.K7" "$bin/bandrel_mo5 listing.txt"
