#!/usr/bin/env bash
# The Makefile's Node check admits a Node exactly when every package in the lock files admits it
# (their "engines.node"), and the Node it fetches otherwise is one of those: asked of the
# Makefile for the versions the ranges name and their neighbours, each posing as this machine's.
#   node_check_test.sh <Makefile> <package-lock.json>...
set -euo pipefail
makefile="$(realpath "${1:?usage: node_check_test.sh <Makefile> <package-lock.json>...}")"
shift
[ $# -gt 0 ] || { echo "usage: node_check_test.sh <Makefile> <package-lock.json>..." >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Makes every node started below report the version in FAKE_NODE_VERSION.
cat >"$work/version.cjs" <<'JS'
Object.defineProperty(process, 'versions', { value: { ...process.versions, node: process.env.FAKE_NODE_VERSION } });
JS
ask() {  # ask <make expression> [fake node version]
  FAKE_NODE_VERSION="${2:-}" NODE_OPTIONS="${2:+--require=$work/version.cjs}" \
    make -s -C "$work" -f "$makefile" JOBS=1 --eval "print-it: ; @echo '$1'" print-it
}
pinned="$(ask '$(NODE_VERSION)')"

# Each line: a version to try, and "yes" when every locked package admits it.
node - "$pinned" "$@" >"$work/cases" <<'JS'
const fs = require('fs');
const [pinned, ...locks] = process.argv.slice(2);
const ranges = new Map();  // range -> a package that asks for it
for (const lock of locks)
  for (const [name, pkg] of Object.entries(JSON.parse(fs.readFileSync(lock, 'utf8')).packages ?? {}))
    if (pkg.engines?.node) ranges.set(pkg.engines.node, `${lock}: ${name}`);
if (ranges.size === 0) throw new Error('no engines.node in the lock files');

// The part of npm's range syntax that the lock files use; anything else stops the test.
const cmp = (x, y) => x[0] - y[0] || x[1] - y[1] || x[2] - y[2];
function partial(text, range) {
  const m = /^v?(\d+|[x*])(?:\.(\d+|[x*]))?(?:\.(\d+|[x*]))?$/i.exec(text);
  if (!m) throw new Error(`cannot read the Node range "${range}" (${ranges.get(range)})`);
  const parts = m.slice(1).filter((p) => p !== undefined && !/^[x*]$/i.test(p)).map(Number);
  return parts;  // the numbers given, before the first wildcard
}
const fill = (p) => [p[0] ?? 0, p[1] ?? 0, p[2] ?? 0];
const bump = (p) => (p.length === 0 ? [Infinity, 0, 0] : fill([...p.slice(0, -1), p[p.length - 1] + 1]));
function comparators(text, range) {  // -> [[op, version]...], all to hold
  const m = /^(>=|<=|>|<|=|\^|~)?(.*)$/.exec(text);
  const [op, p] = [m[1] ?? '', partial(m[2], range)];
  if (op === '~') throw new Error(`cannot read the Node range "${range}" (${ranges.get(range)})`);
  if (op === '>=') return [['>=', fill(p)]];
  if (op === '<') return [['<', fill(p)]];
  if (op === '>') return [['>=', bump(p)]];
  if (op === '<=') return [['<', bump(p)]];
  if (op === '^') {
    if (!(p[0] > 0)) throw new Error(`cannot read the Node range "${range}" (${ranges.get(range)})`);
    return [['>=', fill(p)], ['<', [p[0] + 1, 0, 0]]];
  }
  return p.length === 0 ? [] : [['>=', fill(p)], ['<', bump(p)]];  // a version, or one with wildcards
}
const parsed = [...ranges.keys()].map((range) =>
  range.split('||').map((alt) =>
    alt.trim().replace(/(>=|<=|>|<|=|\^|~)\s+/g, '$1').split(/\s+/).filter(Boolean).flatMap((c) => comparators(c, range))));
const admits = (v) => parsed.every((alts) => alts.some((all) => all.every(([op, w]) => (op === '>=' ? cmp(v, w) >= 0 : cmp(v, w) < 0))));

// Each bound from Node 18 on, the versions either side of it, and every line's first and a late one.
const tried = new Map();
const add = (v) => { if (v.every((n) => Number.isFinite(n) && n >= 0)) tried.set(v.join('.'), v); };
for (const alts of parsed)
  for (const all of alts)
    for (const [, [a, b, c]] of all)
      if (a >= 18) { add([a, b, c]); add([a, b, c - 1]); add([a, b, c + 1]); add([a, b - 1, 99]); add([a - 1, 99, 99]); }
for (let a = 10; a <= 30; a++) { add([a, 0, 0]); add([a, 99, 99]); }
const pin = pinned.split('.').map(Number);
if (pin.length !== 3 || !admits(pin)) throw new Error(`the Makefile fetches Node ${pinned}, which the lock files do not admit`);
for (const [text, v] of tried) console.log(text, admits(v) ? 'yes' : 'no');
JS

[ -s "$work/cases" ] || { echo "FAIL: no versions to try" >&2; exit 1; }
export -f ask
export makefile work
# shellcheck disable=SC2016
xargs -P 4 -L 1 bash -c 'got="$(ask "\$(NODE_OK)" "$0")"; [ "$got" = yes ] || got=no
  [ "$got" = "$1" ] || echo "FAIL: Node $0: the Makefile says $got, the lock files say $1"' <"$work/cases" | sort -V >"$work/failures"
[ ! -s "$work/failures" ] || { cat "$work/failures" >&2; exit 1; }
