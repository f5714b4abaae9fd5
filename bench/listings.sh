# The generated listings the benchmarks run on; sourced by the scripts beside it.

# numbered_listing NAME BYTES: numbered BASIC lines with CR LF ends, repeated up to BYTES.
numbered_listing() {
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

# listing_with_findings LINES: on standard output, LINES numbered lines of which every tenth repeats
# the number of the line five before it (a duplicate and a falling number), every 97th falls without
# repeating, every 7th has an apostrophe and every 501st is too long.
listing_with_findings() {
  awk -v n="$1" 'BEGIN {
    long = "PRINT \""; for (k = 0; k < 15; k++) long = long "ABCDEFGHIJ"; long = long "\""
    for (i = 1; i <= n; i++) {
      number = i * 10
      if (i % 10 == 0) number = (i - 5) * 10; else if (i % 97 == 0) number = i * 10 - 15
      text = "PRINT \"HELLO\";A$;B"
      if (i % 7 == 0) text = "REM IT'\''S LINE " i; else if (i % 501 == 0) text = long
      printf "%d %s\r\n", number, text
    }
  }'
}
