#!/usr/bin/env bash
# No program source outside platform/gtk/ includes a GTK or WebKit header, or a header of the GTK
# back end (which brings them): the rest of the program sees the neutral shell only. (The back
# end's own tests under tests/ may.)
#   toolkit_headers_test.sh <source folder>
set -euo pipefail
root="${1:?usage: toolkit_headers_test.sh <source folder>}"
cd "$root"
found="$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' \
  '#include *[<"](gtk/|gdk/|webkit2/|webkit/|jsc/|libsoup/|platform/gtk/)' \
  common config engine platform src | grep -v '^platform/gtk/' || true)"
if [ -n "$found" ]; then
  echo "FAIL: toolkit headers outside platform/gtk/:" >&2
  echo "$found" >&2
  exit 1
fi
