#!/usr/bin/env bash
# The Makefile builds the pages again only when something they are made from changed: run in a
# small copy of the tree whose `npm` records each page build.
#   pages_stamp_test.sh <path of the Makefile>
set -euo pipefail
makefile="${1:?usage: pages_stamp_test.sh <Makefile>}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

tree="$work/tree"
mkdir -p "$tree/.deps" "$tree/ui/src/routes/(app)/results" "$tree/ui/node_modules" "$tree/bin"
cp "$makefile" "$tree/Makefile"
echo '{}' >"$tree/ui/package-lock.json"
echo 'export const a = 1;' >"$tree/ui/src/routes/(app)/results/page.ts"
echo 'test' >"$tree/ui/src/routes/(app)/results/page.test.ts"
# A page build records itself and writes its output as vite would.
cat >"$tree/bin/npm" <<'NPM'
#!/bin/sh
[ "$*" = "run build" ] || { echo "unexpected npm $*" >&2; exit 1; }
echo build >>../builds.log
mkdir -p build && echo '<!doctype html>' >build/index.html
NPM
chmod +x "$tree/bin/npm"
# Everything that comes before the pages has been done; older than anything below.
touch "$tree/.deps/apt.stamp" "$tree/ui/node_modules/.package-lock.json"
builds() { [ -f "$tree/builds.log" ] && wc -l <"$tree/builds.log" || echo 0; }
failed=0
step() {  # step <what> <page builds expected after it>
  local what="$1" want="$2"
  sleep 1.1  # a new second, so that a change is newer than the last build
  # Whatever Node this machine has, none is fetched here.
  PATH="$tree/bin:$PATH" make -s -C "$tree" NODE_STAMP= ui >/dev/null
  local got
  got="$(builds)"
  if [ "$got" != "$want" ]; then echo "FAIL: $what: $got page builds, expected $want" >&2; failed=1; fi
}

step "the first build" 1
step "nothing changed" 1
touch "$tree/ui/src/routes/(app)/results/page.test.ts"
step "a page test changed" 1
touch "$tree/ui/src/routes/(app)/results/page.ts"
step "a source changed" 2
touch "$tree/ui/package-lock.json" "$tree/ui/node_modules/.package-lock.json"
step "the packages changed" 3
rm "$tree/ui/src/routes/(app)/results/page.ts"
step "a source removed" 4
rm -r "$tree/ui/build"
step "the page build removed" 5
step "nothing changed again" 5
exit $failed
