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
# A page build records itself and writes its output as vite would. Asked to, it saves a source
# while it runs (after reading the sources, before it ends), fails, takes its time, or is cut off
# by Ctrl-C (to its whole process group) once its index page is written. It notes a build that
# starts while another runs.
cat >"$tree/bin/npm" <<'NPM'
#!/bin/sh
[ "$*" = "run build" ] || { echo "unexpected npm $*" >&2; exit 1; }
echo build >>../builds.log
mkdir ../building 2>/dev/null || echo overlap >>../overlaps.log
if [ -f ../slow-build ]; then sleep 1; fi
if [ -f ../interrupt-build ]; then
  rm ../interrupt-build
  mkdir -p build && echo '<!doctype html>' >build/index.html
  rmdir ../building
  kill -INT 0
  sleep 5
fi
if [ -f ../edit-during-build ]; then
  rm ../edit-during-build
  sleep 0.1
  echo 'export const a = 2;' >'src/routes/(app)/results/page.ts'
fi
if [ -f ../fail-build ]; then rm ../fail-build; rmdir ../building; exit 1; fi
mkdir -p build && echo '<!doctype html>' >build/index.html
rmdir ../building
NPM
chmod +x "$tree/bin/npm"
# Everything that comes before the pages has been done; older than anything below.
touch "$tree/.deps/apt.stamp" "$tree/ui/node_modules/.package-lock.json"
builds() { [ -f "$tree/builds.log" ] && wc -l <"$tree/builds.log" || echo 0; }
failed=0
step() {  # step <what> <page builds expected after it> [fails]
  local what="$1" want="$2" fails="${3:-}"
  # Whatever Node this machine has, none is fetched here.
  if PATH="$tree/bin:$PATH" make -s -C "$tree" NODE_STAMP= ui >/dev/null 2>&1; then
    [ -z "$fails" ] || { echo "FAIL: $what: make succeeded, expected it to fail" >&2; failed=1; }
  else
    [ -n "$fails" ] || { echo "FAIL: $what: make failed" >&2; failed=1; }
  fi
  sleep 1.1  # a new second, so that the next change is newer than this build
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
# A source saved while the pages build is newer than what that build read: built again.
echo 'export const a = 1;' >"$tree/ui/src/routes/(app)/results/page.ts"
touch "$tree/edit-during-build"
step "a source added, saved again during its build" 6
step "the source saved during the build" 7
step "nothing changed after that" 7
# A failed build leaves the pages to be built the next time.
touch "$tree/ui/src/routes/(app)/results/page.ts" "$tree/fail-build"
step "the build failed" 8 fails
step "after the failed build" 9
step "nothing changed after the failed build" 9
# A build cut off by Ctrl-C after it wrote the index page, started for no edit (its output had been
# removed): the pages are built again the next time.
rm -r "$tree/ui/build"
touch "$tree/interrupt-build"
PATH="$tree/bin:$PATH" setsid -w make -s -C "$tree" NODE_STAMP= ui >/dev/null 2>&1 && { echo "FAIL: the cut-off build: make succeeded" >&2; failed=1; }
sleep 1.1
step "after the cut-off build" 11
# Two makes at once, with a source changed: both succeed and their page builds take turns.
touch "$tree/ui/src/routes/(app)/results/page.ts" "$tree/slow-build"
make_ui() { PATH="$tree/bin:$PATH" make -s -C "$tree" NODE_STAMP= ui >/dev/null 2>&1; }
make_ui & first=$!
make_ui || { echo "FAIL: two makes at once: the second failed" >&2; failed=1; }
wait $first || { echo "FAIL: two makes at once: the first failed" >&2; failed=1; }
rm "$tree/slow-build"
if [ -f "$tree/overlaps.log" ]; then echo "FAIL: two makes at once: their page builds overlapped" >&2; failed=1; fi
sleep 1.1
step "nothing changed after two makes at once" "$(builds)"
exit $failed
