#!/bin/sh
# Builds the day-load benchmark with optimisation and prints the time of LoadDay for 100
# masters x 8 works against one plain query reading the same rows, and their ratio.
# Usage: bench/dayload.sh [RUNS, default 30]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
dir="$src/build-bench"
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTEMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target bench_dayload >/dev/null
QT_QPA_PLATFORM=offscreen exec "$dir/bin/bench_dayload" "${1:-30}"
