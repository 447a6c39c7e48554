#!/bin/sh
# Queue run speed: N due rows (default 500) sent by the program's sending thread (claims,
# state writes, hand-offs to the main thread, the queue's view open) against the same N
# messages sent with SendNtfMail alone (half before the run, half after it), to the same local
# sink (the aiosmtpd server of the tests). Prints messages per second of both, their ratio
# (target: at least 0.9 on SQLite, 0.8 on the server) and the longest stall of the main
# thread's event loop during the run (target: at most 16 ms on a quiet machine), beside the
# longest stall of the same loop while idle (what the machine itself adds).
# The database lives in $TMPDIR (default /tmp): every state written is a commit (one that
# does not wait for the disk; the log's copier thread syncs it).
# With DB=pg each round also runs on a PostgreSQL server (a throw-away cluster started with
# tests/pg/pgcluster.sh, removed at the end; the password goes to the benchmark in
# PGPASSWORD) and prints the server's figures beside SQLite's: every claim and state write
# is then a few round trips to the server.
#
#   bench/queue.sh            uses build/ (scripts/build.sh build makes it)
#   N=500 ROUNDS=3 BUILD_DIR=/path/to/build bench/queue.sh
#   DB=pg bench/queue.sh      SQLite and the server side by side
#
# Needs root (the sink listens on port 25 of a loopback address of its own) and Debian's
# /usr/bin/python3 with python3-aiosmtpd; DB=pg also the postgresql package.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build}
n=${N:-500}
rounds=${ROUNDS:-3}
bench="$build/bin/bench_queue"
if [ ! -x "$bench" ]; then
    echo "bench_queue not found in $build/bin; build first: scripts/build.sh $build" >&2
    exit 1
fi

. "$src/bench/pgserver.sh"
host="127.89.$(($$ / 250 % 250 + 1)).$(($$ % 250 + 2))"
sink=""
bench_cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$sink" ] && wait "$sink" 2>/dev/null || true
}

# The server first: its processes must not inherit the sink's input (they would keep it
# open after the end).
if [ "${DB:-sqlite}" = pg ]; then
    pg_start
fi
mkfifo "$work/sink.in"
/usr/bin/python3 "$src/tests/mail/smtp_server.py" --host "$host" --port 25 \
    <"$work/sink.in" >"$work/sink.out" &
sink=$!
exec 3>"$work/sink.in"
tries=0
until grep -q READY "$work/sink.out" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "the sink did not start" >&2
        exit 1
    fi
    sleep 0.1
done

if [ -n "$PG_ARGS" ]; then
    echo "Queue run of $n rows on SQLite and on $PG_WHERE, against SendNtfMail alone;"
    echo "sink aiosmtpd on $host:25. ratio = run / SendNtfMail; stall = longest main-loop stall"
    printf '%-6s %9s %6s %9s | %9s %6s %9s | %8s %8s\n' "round" "SQLite/s" "ratio" \
        "stall ms" "server/s" "ratio" "stall ms" "srv/SQL" "idle ms"
else
    echo "Queue run of $n rows against SendNtfMail alone, sink aiosmtpd on $host:25"
    printf '%-6s %10s %14s %8s %10s %10s\n' "round" "run/s" "SendNtfMail/s" "ratio" "stall ms" \
        "idle ms"
fi
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}
# One run: "<run/s> <SendNtfMail/s> <stall ms> <idle stall ms>"; a failed run ends the script.
run() {
    "$bench" --host "$host" --port 25 --count "$n" "$@"
}
round=1
while [ "$round" -le "$rounds" ]; do
    out=$(run)
    # shellcheck disable=SC2086 # four figures
    set -- $out
    if [ -n "$PG_ARGS" ]; then
        lite_rate=$1 lite_ratio=$(ratio "$1" "$2") lite_stall=$3 lite_idle=$4
        # shellcheck disable=SC2086 # the server options are words, the output four figures
        out=$(run $PG_ARGS)
        set -- $out
        idle=$(awk -v a="$lite_idle" -v b="$4" 'BEGIN { print (a > b ? a : b) }')
        printf '%-6s %9s %6s %9s | %9s %6s %9s | %8s %8s\n' "$round" "$lite_rate" \
            "$lite_ratio" "$lite_stall" "$1" "$(ratio "$1" "$2")" "$3" \
            "$(ratio "$1" "$lite_rate")" "$idle"
    else
        printf '%-6s %10s %14s %8s %10s %10s\n' "$round" "$1" "$2" "$(ratio "$1" "$2")" "$3" "$4"
    fi
    round=$((round + 1))
done
