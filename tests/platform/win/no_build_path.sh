#!/usr/bin/env bash
# The program reads nothing from the machine it was built on: no folder of
# the source tree (the build tree lies within it) is compiled into it. The
# sanitizers' names of source files, which are never opened, are the only
# mention allowed. The help page sits beside the built program.
set -u
program=${1:?usage: $0 PROGRAM SOURCE-DIR}
source_dir=${2:?usage: $0 PROGRAM SOURCE-DIR}
if ! command -v strings >/dev/null 2>&1; then
    echo "SKIP: strings is not installed (Debian: binutils)"
    exit 77
fi
found=$({ strings -a "$program"; strings -a -e l "$program"; } | grep -F "$source_dir" | grep -v -E '\.(cpp|h)$' | sort -u)
if [ -n "$found" ]; then
    echo "FAIL: $program holds paths of the source tree:"
    printf '  %s\n' "$found"
    exit 1
fi
[ -f "$(dirname "$program")/karvo.html" ] || { echo "FAIL: no karvo.html beside $program"; exit 1; }
echo "PASS"
