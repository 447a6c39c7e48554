#!/bin/sh
# Day-load speed: the time of LoadDay (one day of the schedule read and laid out, the grid's
# texts set) for 100 masters x 8 works with their working hours and exceptions, on a day of
# 15-minute slots from 08:00 to 22:00, against one plain query that reads the same works, and
# their ratio (target: at most 3). The database also holds 60 other days of works.
# On a SQLite file, or with DB=pg on a throw-away PostgreSQL server (tests/pg/pgcluster.sh:
# as the system user postgres when run as root, on 127.0.0.1 at a free port, removed at the
# end; the password goes to the benchmark in PGPASSWORD, never on a command line).
#
#   bench/dayload.sh [RUNS]              SQLite; builds an optimised tree in build-bench/
#   DB=pg bench/dayload.sh [RUNS]        the same on the server
#   BUILD_DIR=build bench/dayload.sh     an existing build tree instead (scripts/build.sh)
#
# Exits with 1 when the ratio misses the target.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-30}
. "$src/bench/benchprogram.sh"
bench_program bench_dayload

. "$src/bench/pgserver.sh"

args=""
if [ "${DB:-sqlite}" = pg ]; then
    pg_start
    args=$PG_ARGS
    echo "server:                        $PG_WHERE"
fi
# shellcheck disable=SC2086 # the server options are words
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$bench" "$runs" $args
