#!/usr/bin/env bash
# Times rotate90 on generated n x n tables and reports, for each n, the time
# per cell and the peak memory beside what the table itself needs
# (n*n ints and n row pointers).
#
#   bench/rotate90.sh [path/to/rotate90] [n...]
#
# It runs from any directory. The program defaults to the optimised build,
# build/default/bin/rotate90 of this repository; the sizes to 100 300 1000.
#
# "ns per cell" is the wall time of the whole process divided by n*n: start-
# up, every prompt written (flushed, to /dev/null), every read and both
# printed tables, not the rotation alone. "peak KiB" is the process's peak
# resident memory, "base KiB" that of a run with size 0.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$root/build/default/bin/rotate90}
shift || true
sizes=("$@")
((${#sizes[@]})) || sizes=(100 300 1000)

[ -x "$program" ] || { echo "no program at $program: build the default preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package 'time')" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Peak resident memory in KiB of one run on the given input.
peak_kib() { /usr/bin/time -f %M "$program" <"$1" 2>&1 >/dev/null | tail -n 1; }

printf '0\n' >"$work/empty.in"
baseline=$(peak_kib "$work/empty.in")

below=0
printf '%6s %12s %14s %12s %12s %12s\n' n cells "ns per cell" "peak KiB" "base KiB" "table KiB"
for n in "${sizes[@]}"; do
  input="$work/$n.in"
  # One row of the table per input line, values of mixed signs and widths.
  awk -v n="$n" 'BEGIN { print n; for (i = 0; i < n; i++) { line = "";
      for (j = 0; j < n; j++) line = line (j ? " " : "") ((i * 7919 + j * 104729) % 200001 - 100000);
      print line } }' >"$input"
  start=$(date +%s%N)
  "$program" <"$input" >/dev/null
  end=$(date +%s%N)
  cells=$((n * n))
  peak=$(peak_kib "$input")
  table=$(((cells * 4 + n * 8) / 1024))
  mark=" "
  if ((peak < baseline)); then
    mark="*"
    below=1
  fi
  printf '%6d %12d %14d %11d%s %12d %12d\n' "$n" "$cells" $(((end - start) / cells)) "$peak" "$mark" \
    "$baseline" "$table"
done
if ((below)); then
  echo "* below the baseline: the resident size of a run varies by a few pages from one run to"
  echo "  the next, more than this table needs, so the two figures are equal within that noise."
fi
