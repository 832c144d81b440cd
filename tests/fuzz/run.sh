#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given time: tests/fuzz/run.sh <build-dir> <seconds>
# Seeds come from tests/fuzz/corpus/<target>/ (read only); new inputs go to <build-dir>/fuzz-corpus/,
# crashes to <build-dir>/fuzz-artifacts/. Extra libFuzzer flags of a target, one per line, may
# stand in tests/fuzz/<target>.flags. Fails when any target finds a crash.
set -euo pipefail
build="${1:?usage: tests/fuzz/run.sh <build-dir> <seconds>}"
seconds="${2:?usage: tests/fuzz/run.sh <build-dir> <seconds>}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "$build" && pwd)"
status=0
shopt -s nullglob
targets=("$build"/fuzz/*)
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $build/fuzz (build the target fuzz_targets with -DVELTRANO_FUZZ=ON)" >&2
  exit 1
fi
for target in "${targets[@]}"; do
  [[ -f "$target" && -x "$target" ]] || continue
  name="$(basename "$target")"
  work="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$work" "$artifacts"
  seeds=()
  [[ -d "$here/corpus/$name" ]] && seeds=("$here/corpus/$name")
  flags=()
  [[ -f "$here/$name.flags" ]] && mapfile -t flags < <(grep -v '^\s*$' "$here/$name.flags")
  # libFuzzer ends without running exit handlers: the target's temporary files go to a folder
  # removed here.
  scratch="$build/fuzz-tmp/$name"
  mkdir -p "$scratch"
  echo "== $name for ${seconds}s"
  if ! TMPDIR="$scratch" "$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 "${flags[@]}" \
      -artifact_prefix="$artifacts/$name-" "$work" "${seeds[@]}"; then
    echo "!! $name failed; see $artifacts" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
