#!/usr/bin/env bash
# karvo-read starts with what a readout uses: a one-frame CSV readout loads
# no zip library and none of the compressors or the crypto stack that one
# brings (the session file's container is its own, over zlib), neither
# linked nor loaded later; a session file still comes out.
# Usage: start_libraries.sh KARVO_READ
set -euo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/karvo-read-libs.XXXXXX")
trap 'rm -rf "$work"' EXIT
UNUSED='lib(zip|bz2|crypto|ssl|gnutls|lzma|zstd)\.so'

linked=$(ldd "$program" | grep -E "$UNUSED" || true)
[ -z "$linked" ] || { echo "karvo-read is linked against: $linked" >&2; exit 1; }
for format in csv sr; do
    LD_DEBUG=libs "$program" --sim-signal ramp --format "$format" -o "$work/frame.$format" 2>"$work/libs.$format" ||
        { echo "--format $format: exit $?" >&2; cat "$work/libs.$format" >&2; exit 1; }
    grep -q 'calling init: .*libc\.so' "$work/libs.$format" ||
        { echo "LD_DEBUG=libs shows no library being loaded" >&2; exit 1; }
    loaded=$(grep -E "calling init: .*($UNUSED)" "$work/libs.$format" || true)
    [ -z "$loaded" ] || { echo "--format $format loads: $loaded" >&2; exit 1; }
done
[ "$(head -c 4 "$work/frame.sr" | od -An -tx1 | tr -d ' ')" = 504b0304 ] ||
    { echo "--format sr wrote no zip archive" >&2; exit 1; }
echo "a CSV readout and a session file load $(grep -c 'calling init:' "$work/libs.csv") libraries, none of $UNUSED"
