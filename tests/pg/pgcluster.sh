#!/bin/sh
# A throw-away PostgreSQL server for the tests, from Debian's postgresql package.
#
#   pgcluster.sh start STATE     a fresh cluster in a new temporary folder, listening on
#                                127.0.0.1 at a free port and on a socket in that folder;
#                                its connection is written to the file STATE
#   pgcluster.sh restart STATE   stops and starts the server (the data stays)
#   pgcluster.sh halt STATE      stops the server, keeping its data (a server gone away)
#   pgcluster.sh resume STATE    starts a halted server again
#   pgcluster.sh stop STATE      stops the server and removes its folder and STATE
#
# STATE holds KEY=VALUE lines: HOST, PORT, SOCKET (the socket folder), ADMIN (a superuser
# reached through the socket without password), USER and PASSWORD (a role that may create
# databases, reached over TCP with its password), DIR and BIN.
#
# The tests' server writes nothing to disk before it must (fsync and synchronous commit off);
# with VISTEMAR_PG_DURABLE=yes at start a commit waits for its sync, as on a real server
# (benchmarks that count commits). With VISTEMAR_PG_SSL=yes at start the server offers TLS
# with a certificate of its own made for the cluster, as a Debian server does: libpq's
# default sslmode (prefer) then negotiates it (benchmarks of the hand-shake).
#
# PostgreSQL refuses to run as root: as root the server runs as the system user postgres.
set -eu

usage() {
    echo "usage: $0 start|restart|halt|resume|stop STATE" >&2
    exit 2
}
[ $# -eq 2 ] || usage
cmd=$1
state=$2
case $state in
/*) ;;
*) state=$(pwd)/$state ;;
esac
# The server's user may not enter the caller's folder.
cd /

as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

ctl() {
    as_server "$BIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" "$@"
}

server_start() {
    sync_options="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    [ "$DURABLE" = yes ] && sync_options=""
    ssl_options=""
    [ "$SSL" = yes ] && ssl_options="-c ssl=on"
    ctl -w -t 60 -o "-c listen_addresses=127.0.0.1 -c port=$PORT -c unix_socket_directories=$DIR \
$sync_options $ssl_options -c max_connections=40" start >/dev/null
}

free_port() {
    /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

load_state() {
    [ -f "$state" ] || { echo "pgcluster: no server state in $state" >&2; exit 1; }
    DIR=$(sed -n 's/^DIR=//p' "$state")
    BIN=$(sed -n 's/^BIN=//p' "$state")
    PORT=$(sed -n 's/^PORT=//p' "$state")
    DURABLE=$(sed -n 's/^DURABLE=//p' "$state")
    SSL=$(sed -n 's/^SSL=//p' "$state")
}

case $cmd in
start)
    BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$BIN" ] && [ -x "$BIN/initdb" ] || {
        echo "pgcluster: PostgreSQL is not installed (Debian package postgresql)" >&2
        exit 1
    }
    DURABLE=${VISTEMAR_PG_DURABLE:-no}
    SSL=${VISTEMAR_PG_SSL:-no}
    DIR=$(mktemp -d "${TMPDIR:-/tmp}/vistemar-pg.XXXXXX")
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$DIR"
    fi
    chmod 700 "$DIR"
    # A Russian collation of the server, so names sort as a Russian reader expects.
    as_server "$BIN/initdb" -D "$DIR/data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --locale-provider=icu --icu-locale=ru-RU --auth-local=trust \
        --auth-host=scram-sha-256 >"$DIR/initdb.log" 2>&1 || {
        cat "$DIR/initdb.log" >&2
        rm -rf "$DIR"
        exit 1
    }
    if [ "$SSL" = yes ]; then
        as_server openssl req -new -x509 -days 7 -nodes -subj "/CN=127.0.0.1" \
            -newkey rsa:2048 -keyout "$DIR/data/server.key" -out "$DIR/data/server.crt" \
            >>"$DIR/initdb.log" 2>&1 || {
            cat "$DIR/initdb.log" >&2
            rm -rf "$DIR"
            exit 1
        }
    fi
    started=no
    for _ in 1 2 3 4 5; do
        PORT=$(free_port)
        if server_start; then
            started=yes
            break
        fi
    done
    if [ $started = no ]; then
        cat "$DIR/server.log" >&2 || true
        rm -rf "$DIR"
        exit 1
    fi
    PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    "$BIN/psql" -q -X -v ON_ERROR_STOP=1 -h "$DIR" -p "$PORT" -U postgres -d postgres \
        -c "CREATE ROLE vistemar LOGIN CREATEDB PASSWORD '$PASSWORD'" >/dev/null
    umask 077
    mkdir -p "$(dirname "$state")"
    cat >"$state" <<STATE
HOST=127.0.0.1
PORT=$PORT
SOCKET=$DIR
ADMIN=postgres
USER=vistemar
PASSWORD=$PASSWORD
DIR=$DIR
BIN=$BIN
DURABLE=$DURABLE
SSL=$SSL
STATE
    echo "pgcluster: server on 127.0.0.1:$PORT ($DIR)"
    ;;
restart)
    load_state
    ctl -w -m fast stop >/dev/null
    server_start
    ;;
halt)
    load_state
    ctl -w -m fast stop >/dev/null
    ;;
resume)
    load_state
    server_start
    ;;
stop)
    if [ -f "$state" ]; then
        load_state
        ctl -w -m immediate stop >/dev/null 2>&1 || true
        case $DIR in
        */vistemar-pg.*) rm -rf "$DIR" ;;
        esac
        rm -f "$state"
    fi
    ;;
*)
    usage
    ;;
esac
