#!/bin/sh
# Builds the notification-queue benchmark with optimisation and prints the cost of opening
# and refreshing tbNtf against a plain query, and of re-reading one row against a refresh.
# Usage: bench/ntf.sh [ROWS, default 100000]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
dir="$src/build-bench"
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTEMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target bench_ntf >/dev/null
exec "$dir/bin/bench_ntf" "${1:-100000}"
