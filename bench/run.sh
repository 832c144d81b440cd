#!/usr/bin/env bash
# Runs every benchmark program of a build, then the benches of the pages in the real window:
#   ./bench/run.sh <build-dir>
set -euo pipefail
build="${1:?usage: bench/run.sh <build-dir>}"
# Absolute, since the page benches run from tests/e2e (make passes a relative "build").
build="$(cd "$build" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
shopt -s nullglob
for program in "$build"/bench/*; do
  [[ -f "$program" && -x "$program" ]] || continue
  echo "== $(basename "$program")"
  "$program" || status=1
done
# The page benches use the end-to-end harness (and its packages in tests/e2e).
for bench in "$root"/bench/ui/*.bench.mjs; do
  echo "== $(basename "$bench")"
  (cd "$root/tests/e2e" && VELTRANO_BINARY="$build/veltrano" node "$bench") || status=1
done
exit $status
