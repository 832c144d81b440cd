#!/usr/bin/env bash
# bench/run.sh's closing table holds the figures of a bench whose output reaches its file late: a
# slow `tee` (a busy machine) stands in front of the real one; a bench that fails keeps its figures.
#   bench_table_test.sh <path of bench/run.sh>
set -euo pipefail
script="${1:?usage: bench_table_test.sh <bench/run.sh>}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A copy of the script in a tree of its own, so that no page bench is found beside it.
mkdir -p "$work/root/bench" "$work/build/bench" "$work/slow"
cp "$script" "$work/root/bench/run.sh"
printf '#!/bin/sh\necho "late figure: ratio 1.5 (goal <= 2)"\n' >"$work/build/bench/late_bench"
printf '#!/bin/sh\necho "failing figure: ratio 3 (goal <= 2)"\nexit 4\n' >"$work/build/bench/failing_bench"
chmod +x "$work/build/bench/late_bench" "$work/build/bench/failing_bench"
real_tee="$(command -v tee)"
printf '#!/bin/sh\nsleep 1\nexec "%s" "$@"\n' "$real_tee" >"$work/slow/tee"
chmod +x "$work/slow/tee"

status=0
output="$(PATH="$work/slow:$PATH" bash "$work/root/bench/run.sh" "$work/build")" || status=$?
echo "$output"
[ "$status" = 1 ] || { echo "FAIL: a failed bench should end the script with 1, not $status" >&2; exit 1; }
grep -Eq '^late_bench +late figure <= 2 +ratio 1.5 +met$' <<<"$output" || { echo "FAIL: the figure is missing from the table" >&2; exit 1; }
grep -Eq '^failing_bench +failing figure <= 2 +ratio 3 +missed$' <<<"$output" || { echo "FAIL: the failed bench's figure is missing from the table" >&2; exit 1; }
grep -Eq '^failing_bench +the bench runs to its end +it failed +missed$' <<<"$output" || { echo "FAIL: the failure is missing from the table" >&2; exit 1; }
grep -q '^1 met, 2 missed$' <<<"$output" || { echo "FAIL: the table does not count the figures" >&2; exit 1; }
