#!/usr/bin/env bash
# Takes lumivet.png beside this script: the report window on a small faulty listing, framed by
# fluxbox on a private Xvfb display. Usage: docs/take_screenshot.sh [FOLDER_OF_THE_BUILT_PROGRAMS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
fluxbox >/dev/null 2>&1 &
pids+=($!)
until wmctrl -m >/dev/null 2>&1; do sleep 0.1; done

long=$(printf 'PRINT "%s"' "$(printf 'ABCDEFGHIJ%.0s' $(seq 14))")
printf '%s\r\n' '10 CLS' '20 PRINT "BONJOUR"' '30 FOR I=1 TO 10' '40 PRINT I*I' '30 NEXT I' \
  "50 ' LA FIN" "60 $long" '70 END' >"$work/jeu.bas"
(cd "$work" && exec "$bin/lumivet" jeu.bas) &
pids+=($!)
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Lumivet$' | head -1)
sleep 0.5  # let the frame and the text settle
import -window "$window" -frame "$here/lumivet.png"
echo "wrote $here/lumivet.png"
