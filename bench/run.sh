#!/usr/bin/env bash
# Runs every benchmark program of a build: ./bench/run.sh <build-dir>
set -euo pipefail
build="${1:?usage: bench/run.sh <build-dir>}"
status=0
shopt -s nullglob
for program in "$build"/bench/*; do
  [[ -f "$program" && -x "$program" ]] || continue
  echo "== $(basename "$program")"
  "$program" || status=1
done
exit $status
