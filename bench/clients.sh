#!/bin/sh
# Finding clients among a million works: a suggestion (target 50 ms) and a search (target
# 100 ms) against the plain scans of tbDT the same questions would cost, and the time of
# making the phone and client tables from the works (the schema upgrade on an existing
# database). On a SQLite file, or with DB=pg on a throw-away PostgreSQL server
# (bench/pgserver.sh).
#
#   bench/clients.sh [RUNS]                 SQLite; builds an optimised tree in build-bench/
#   DB=pg bench/clients.sh [RUNS]           the same on the server
#   WORKS=100000 bench/clients.sh           fewer works
#   BUILD_DIR=build bench/clients.sh        an existing build tree instead
#
# Exits with 1 when a median misses its target.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
if [ -n "${BUILD_DIR:-}" ]; then
    build=$BUILD_DIR
else
    build="$src/build-bench"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTEMAR_BUILD_TESTS=OFF \
        >/dev/null
    cmake --build "$build" --target bench_clients >/dev/null
fi
bench="$build/bin/bench_clients"
if [ ! -x "$bench" ]; then
    echo "bench_clients not found in $build/bin; build first: scripts/build.sh $build" >&2
    exit 1
fi

. "$src/bench/pgserver.sh"

args=""
if [ "${DB:-sqlite}" = pg ]; then
    pg_start
    args=$PG_ARGS
fi
# shellcheck disable=SC2086 # the server options are words
"$bench" "$runs" --works "${WORKS:-1000000}" $args
