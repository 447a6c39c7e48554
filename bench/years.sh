#!/bin/sh
# Years of history: the program over a demo database against the same database with a long
# history (WORKS works, twice as many messages; default 1,000,000), and against a minimal Qt
# window, side by side in one run (bench_years): start-up and idle memory, day change,
# the notifications tab's first screen, the queue run's selection of due rows, and what the
# history's indexes take beside its rows. Every target is a line of the output.
# With DB=pg the same runs on a PostgreSQL server too (a throw-away cluster started with
# tests/pg/pgcluster.sh, or the one BENCH_PG_STATE names); with QUEUE=yes the queue run's
# rate and stalls follow (bench/queue.sh: needs root and python3-aiosmtpd).
#
#   bench/years.sh                          uses build/ (scripts/build.sh build makes it)
#   WORKS=100000 RUNS=5 BUILD_DIR=/path/to/build bench/years.sh
#   DB=pg QUEUE=yes bench/years.sh
# Offscreen unless DISPLAY is set; medians of RUNS (default 11) starts and measures each.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build}
bench="$build/bin/bench_years"
if [ ! -x "$bench" ]; then
    echo "bench_years not found in $build/bin; build first: scripts/build.sh $build" >&2
    exit 1
fi
. "$src/bench/pgserver.sh"
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
mkdir -p "$work/run" && chmod 700 "$work/run"
export VISTEMAR_RUNTIME_DIR="$work/run" XDG_RUNTIME_DIR="$work/run"
echo "platform: ${QT_QPA_PLATFORM:-xcb}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
"$bench" --works "${WORKS:-1000000}" --runs "${RUNS:-11}" "$build/bin/vistemar" \
    "$build/bin/bench_minimal_window" || status=1
if [ "${DB:-sqlite}" = pg ]; then
    pg_start
    echo
    # shellcheck disable=SC2086 # the server options are words
    "$bench" --works "${WORKS:-1000000}" --runs "${RUNS:-11}" $PG_ARGS "$build/bin/vistemar" \
        "$build/bin/bench_minimal_window" || status=1
fi
if [ "${QUEUE:-no}" = yes ]; then
    echo
    BUILD_DIR=$build DB=${DB:-sqlite} N=500 "$src/bench/queue.sh" || status=1
fi
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
