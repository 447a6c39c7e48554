#!/bin/sh
# check_screenshots.sh SOURCE_DIR BUILD_DIR: runs tools/screenshots.sh into a temporary
# folder and checks that every picture it should give is a PNG image of a real size.
set -eu
src=$1
build=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/vistemar-shots-test.XXXXXX")
trap 'rm -rf "$out"' EXIT

"$src/tools/screenshots.sh" --build "$build" --out "$out"

# Big-endian 32-bit number at byte offset $2 of file $1.
be32() { od -An -tu1 -j "$2" -N 4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

failed=0
for name in $("$src/tools/screenshots.sh" --expected); do
    f="$out/$name.png"
    if [ ! -s "$f" ]; then
        echo "FAIL: no picture $name.png"
        failed=1
        continue
    fi
    magic=$(od -An -tx1 -N 8 "$f" | tr -d ' \n')
    width=$(be32 "$f" 16)
    height=$(be32 "$f" 20)
    if [ "$magic" != "89504e470d0a1a0a" ] || [ "$width" -lt 100 ] || [ "$height" -lt 60 ]; then
        echo "FAIL: $name.png is not a PNG picture of a window (${width}x${height})"
        failed=1
    else
        echo "ok: $name.png ${width}x${height}"
    fi
done
exit $failed
