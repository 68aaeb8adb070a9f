#!/usr/bin/env bash
# karvo-read draws its pictures with the platform's own GDI: it must load
# no Qt and no X library, so that a readout starts without a display's
# libraries. Usage: no_window_libraries.sh KARVO_READ
set -euo pipefail
program=$1
libraries=$(ldd "$program")
window=$(grep -E 'lib(Qt|X|xcb|GL|EGL|dbus|wayland|xkbcommon|fontconfig|freetype)' <<<"$libraries" || true)
if [ -n "$window" ]; then
  echo "karvo-read loads window libraries:" >&2
  echo "$window" >&2
  exit 1
fi
grep -q 'libpng' <<<"$libraries" || { echo "karvo-read does not load libpng:" >&2; echo "$libraries" >&2; exit 1; }
echo "karvo-read loads $(wc -l <<<"$libraries") libraries, none of a window"
