#!/bin/sh
# Builds the template benchmark with optimisation and prints expansions per second of the
# four demo templates against plain string replacement, and their ratio.
# Usage: bench/templates.sh [SECONDS per measurement, default 2]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
dir="$src/build-bench"
cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTEMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target bench_templates >/dev/null
exec "$dir/bin/bench_templates" "${1:-2}"
