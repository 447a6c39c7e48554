#!/bin/sh
# Repaint rate of the merged-cell grid against the plain grid, on the offscreen platform.
# Builds an optimised tree in build-bench/ first. Usage: bench/grid.sh [seconds per view]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/build.sh" "$src/build-bench" -DVISTEMAR_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
QT_QPA_PLATFORM=offscreen exec "$src/build-bench/bin/bench_grid" "${1:-3}"
