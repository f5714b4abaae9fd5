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
source "$here/paired_rounds.sh"

python3 - <<'PY'
with open("listing.bas", "wb") as out:
    for n in range(10, 310, 10):
        out.write(b'%d PRINT "HELLO, WORLD: A LINE OF A LISTING";A$;B\r\n' % n)
PY
"$bin/k7disk" NEW.fd listing.bas  # no warning, no refusal: the run measured is a whole one
rm NEW.fd
paired_rounds "30-line listing: a new 40-track .fd, and its MO5 image" 2 10 100 \
  "k7disk NEW.fd" "rm -f NEW.fd" "$bin/k7disk NEW.fd listing.bas" \
  bandrel_mo5 "rm -f LISTING_MO5.K7" "$bin/bandrel_mo5 listing.bas"
