#!/bin/sh
# Printing speed: one day of 100 masters x 8 works written to PDF, the day's grid and the
# masters' sheets, each from reading the day to the file closed, against LoadDay of the same
# day (one day's read, layout and grid texts). Target: each printout under one second.
#
#   bench/print.sh [RUNS]              SQLite; builds an optimised tree in build-bench/
#   DB=pg bench/print.sh [RUNS]        on a throw-away PostgreSQL server (bench/pgserver.sh)
#   BUILD_DIR=build bench/print.sh     an existing build tree instead (scripts/build.sh)
#
# Exits with 1 when a printout misses the target.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build-bench}
if [ -z "${BUILD_DIR:-}" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTEMAR_BUILD_TESTS=OFF \
        >/dev/null
    cmake --build "$build" --target bench_print >/dev/null
fi
[ -x "$build/bin/bench_print" ] || { echo "bench_print is not built in $build/bin" >&2; exit 1; }

. "$src/bench/pgserver.sh"
[ "${DB:-sqlite}" = pg ] && pg_start
# shellcheck disable=SC2086 # the server options are words
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$build/bin/bench_print" "${1:-10}" $PG_ARGS
