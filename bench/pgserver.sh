# shellcheck shell=sh disable=SC2034,SC2154 # variables for and from the sourcing script
# Sourced by the benchmark scripts that measure on a PostgreSQL server; not run by itself.
# The caller sets `src` (the source tree). Sourcing makes `work`, a temporary folder of the
# caller's, and an exit trap that stops a server pg_start started and removes the folder; a
# caller with more to end defines bench_cleanup, which the trap runs first.
#
# pg_start: uses the server whose state file BENCH_PG_STATE names (bench/server.sh starts
# one for all its comparisons), else starts a throw-away cluster with tests/pg/pgcluster.sh
# (as the system user postgres when run as root, on 127.0.0.1 at a free port) that pg_stop
# removes again. That server syncs each commit as a real one does, unlike the tests' server;
# PG_DURABLE=no starts it as the tests do; PG_SSL=yes makes it offer TLS, which libpq then
# negotiates as with a Debian server (the tests' server offers none). Sets PG_ARGS, the benchmark programs' server
# options, and PG_WHERE, its description, and exports PGPASSWORD: the password never
# appears on a command line.

work=$(mktemp -d)
bench_cleanup() { :; }
pg_exit() {
    bench_cleanup
    pg_stop
    rm -rf "$work"
}
trap pg_exit EXIT
trap 'exit 130' INT TERM

pg_state=""
pg_own=no
PG_ARGS=""
PG_WHERE=""

pg_start() {
    if [ -n "${BENCH_PG_STATE:-}" ]; then
        pg_state=$BENCH_PG_STATE
    else
        pg_state="$work/pg/state"
        pg_own=yes
        VISTEMAR_PG_DURABLE=${PG_DURABLE:-yes} VISTEMAR_PG_SSL=${PG_SSL:-no} \
            "$src/tests/pg/pgcluster.sh" start "$pg_state" >/dev/null
    fi
    pg_host=$(sed -n 's/^HOST=//p' "$pg_state")
    pg_port=$(sed -n 's/^PORT=//p' "$pg_state")
    pg_user=$(sed -n 's/^USER=//p' "$pg_state")
    PGPASSWORD=$(sed -n 's/^PASSWORD=//p' "$pg_state")
    export PGPASSWORD
    PG_ARGS="--pg-host $pg_host --pg-port $pg_port --pg-user $pg_user"
    pg_sync="commits synced"
    [ "$(sed -n 's/^DURABLE=//p' "$pg_state")" = yes ] || pg_sync="fsync off"
    if [ "$(sed -n 's/^SSL=//p' "$pg_state")" = yes ]; then
        pg_sync="$pg_sync, TLS offered"
    fi
    PG_WHERE="PostgreSQL $(sed -n 's/^BIN=.*postgresql\/\([0-9.]*\)\/bin$/\1/p' "$pg_state") \
on $pg_host:$pg_port ($pg_sync)"
}

pg_stop() {
    if [ "$pg_own" = yes ]; then
        "$src/tests/pg/pgcluster.sh" stop "$pg_state" || true
        pg_own=no
    fi
}
