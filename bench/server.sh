#!/bin/sh
# Both server comparisons on one throw-away PostgreSQL server (tests/pg/pgcluster.sh: as the
# system user postgres when run as root, on 127.0.0.1 at a free port, each commit synced as
# on a real server, removed at the end; the password reaches the benchmarks in PGPASSWORD):
#   - LoadDay for 100 masters x 8 works against one plain query reading the same rows
#     (bench/dayload.sh; target: at most 3 times the plain query);
#   - a queue run of N rows (default 500) on the server beside the same run on SQLite, each
#     against SendNtfMail alone, with the longest main-loop stalls (bench/queue.sh; targets:
#     at least 0.7 of SendNtfMail's rate, stalls of at most 50 ms).
#
#   bench/server.sh                 uses build/ (scripts/build.sh build makes it)
#   RUNS=30 N=500 ROUNDS=3 BUILD_DIR=/path/to/build bench/server.sh
#
# Needs root (the mail sink listens on port 25 of a loopback address of its own), the
# postgresql package and Debian's /usr/bin/python3 with python3-aiosmtpd.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$src/build}
export BUILD_DIR

. "$src/bench/pgserver.sh"

pg_start
BENCH_PG_STATE=$pg_state
export BENCH_PG_STATE
status=0
echo "== LoadDay against one plain query"
DB=pg "$src/bench/dayload.sh" "${RUNS:-30}" || status=1
echo
echo "== Queue run"
DB=pg "$src/bench/queue.sh" || status=1
exit $status
