#!/usr/bin/env bash
# Runs every benchmark program of a build, then the benches of the pages in the real window, and
# ends with one table of every figure that has a goal, marked met or missed:
#   ./bench/run.sh <build-dir>
set -euo pipefail
build="${1:?usage: bench/run.sh <build-dir>}"
# Absolute, since the page benches run from tests/e2e (make passes a relative "build").
build="$(cd "$build" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
table="$(mktemp)"
trap 'rm -f "$table"' EXIT

# The figures of one bench's output beside their goals, as rows "bench | goal | figure | mark":
# the page benches' lines "goal <what> | <figure> | met|missed", and the programs' lines that give a
# figure as "ratio <r>" beside "(goal <= <limit>)" (every ratio of such a line is judged), or
# "goal within <a time>: ratio <r>" (a ratio to that time: at most 1).
collect() {
  local name="$1" out="$2"
  awk -v bench="$name" '
    /^ *goal .* \| .* \| (met|missed)$/ {
      line = $0; sub(/^ *goal /, "", line)
      n = split(line, part, / \| /)
      printf "%s\t%s\t%s\t%s\n", bench, part[1], part[2], part[n]
      next
    }
    /goal <= [0-9.]+/ && /ratio [0-9.]+/ {
      limit = $0; sub(/.*goal <= /, "", limit); sub(/[^0-9.].*/, "", limit)
      worst = -1; rest = $0
      while (match(rest, /ratio [0-9.]+/)) {
        r = substr(rest, RSTART + 6, RLENGTH - 6) + 0
        if (r > worst) worst = r
        rest = substr(rest, RSTART + RLENGTH)
      }
      what = $0; sub(/^ +/, "", what); sub(/ *:.*/, "", what)
      printf "%s\t%s <= %s\tratio %s\t%s\n", bench, what, limit, worst, (worst <= limit + 0 ? "met" : "missed")
      next
    }
    /goal within [^:]*: ratio [0-9.]+/ {
      what = $0; sub(/.*goal /, "", what); sub(/: ratio.*/, "", what)
      r = $0; sub(/.*goal within [^:]*: ratio /, "", r); sub(/[^0-9.].*/, "", r)
      printf "%s\t%s\tratio %s\t%s\n", bench, what, r, (r + 0 <= 1 ? "met" : "missed")
    }
  ' "$out" >>"$table"
}

# Runs one bench, its output shown as it comes and kept for the table.
run() {
  local name="$1"; shift
  local out
  out="$(mktemp)"
  echo "== $name"
  # A pipeline: the shell waits for the tee too, so the file holds every line before it is read.
  if "$@" 2>&1 | tee "$out"; then
    collect "$name" "$out"
  else
    collect "$name" "$out"
    printf "%s\t%s\t%s\t%s\n" "$name" "the bench runs to its end" "it failed" missed >>"$table"
    status=1
  fi
  rm -f "$out"
}

shopt -s nullglob
for program in "$build"/bench/*; do
  [[ -f "$program" && -x "$program" ]] || continue
  run "$(basename "$program")" "$program"
done
# The page benches use the end-to-end harness (and its packages in tests/e2e).
for bench in "$root"/bench/ui/*.bench.mjs; do
  run "$(basename "$bench")" bash -c 'cd "$1/tests/e2e" && VELTRANO_BINARY="$2/veltrano" node "$3"' _ "$root" "$build" "$bench"
done

echo
echo "== every figure beside its goal"
{
  printf "bench\tgoal\tfigure\tmark\n"
  cat "$table"
} | column -t -s $'\t'
met=$(awk -F'\t' '$4 == "met"' "$table" | wc -l)
missed=$(awk -F'\t' '$4 == "missed"' "$table" | wc -l)
echo "$met met, $missed missed"
exit $status
