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
. "$src/bench/benchprogram.sh"
bench_program bench_clients

. "$src/bench/pgserver.sh"

args=""
if [ "${DB:-sqlite}" = pg ]; then
    pg_start
    args=$PG_ARGS
fi
# shellcheck disable=SC2086 # the server options are words
"$bench" "$runs" --works "${WORKS:-1000000}" $args
