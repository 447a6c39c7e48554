#!/bin/sh
# SMTP sending speed: N messages (default 200), one connection each, sent with Vistemar's
# SendNtfMail and with Python's smtplib to the same local sink (the aiosmtpd server of
# the tests), plain on port 25 and with TLS from the first byte. Prints messages per
# second and the ratio Vistemar / smtplib (target: at least 1, TLS included).
#
#   bench/smtp.sh            uses build/ (scripts/build.sh build makes it)
#   N=500 ROUNDS=5 BUILD_DIR=/path/to/build bench/smtp.sh
#
# Needs root (the sink listens on port 25 of a loopback address of its own), openssl and
# Debian's /usr/bin/python3 with python3-aiosmtpd.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build}
n=${N:-200}
rounds=${ROUNDS:-3}
bench="$build/bin/bench_smtp"
python=/usr/bin/python3
if [ ! -x "$bench" ]; then
    echo "bench_smtp not found in $build/bin; build first: scripts/build.sh $build" >&2
    exit 1
fi

work=$(mktemp -d)
host="127.88.$(($$ / 250 % 250 + 1)).$(($$ % 250 + 2))"
pids=""
cleanup() {
    exec 3>&- 4>&- 2>/dev/null || true
    for pid in $pids; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A test CA and a certificate for the sink's address.
(
    cd "$work"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
        -keyout ca.key -out ca.crt -subj "/CN=Bench CA" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
    openssl req -x509 -CA ca.crt -CAkey ca.key -newkey ec \
        -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -keyout sink.key -out sink.crt \
        -subj "/CN=$host" -addext "subjectAltName=IP:$host" \
        -addext basicConstraints=critical,CA:FALSE -addext extendedKeyUsage=serverAuth
) >/dev/null 2>&1

# start_sink NAME FD [server options...]: starts a sink whose input is fd FD; closing the
# fd stops it. Sets $port to the port it listens on.
start_sink() {
    name=$1 fd=$2
    shift 2
    mkfifo "$work/$name.in"
    "$python" "$src/tests/mail/smtp_server.py" --host "$host" "$@" \
        <"$work/$name.in" >"$work/$name.out" &
    pids="$pids $!"
    eval "exec $fd>\"\$work/\$name.in\""
    tries=0
    until grep -q READY "$work/$name.out" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ]; then
            echo "the $name sink did not start" >&2
            exit 1
        fi
        sleep 0.1
    done
    port=$(sed -n 's/^READY //p' "$work/$name.out")
}

start_sink plain 3 --port 25
plain_port=$port
start_sink tls 4 --port 0 --tls-cert "$work/sink.crt" --tls-key "$work/sink.key"
tls_port=$port

best() {
    awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'
}

# Each client runs ROUNDS times, taking turns; the best round of each counts, which
# keeps other load on the machine out of the comparison as far as possible.
run() {
    label=$1
    shift
    ours=0 ref=0 round=0
    while [ "$round" -lt "$rounds" ]; do
        ours=$(best "$ours" "$("$bench" --host "$host" --count "$n" "$@")")
        ref=$(best "$ref" "$("$python" "$src/bench/smtp_reference.py" --host "$host" --count "$n" "$@")")
        round=$((round + 1))
    done
    ratio=$(awk -v a="$ours" -v b="$ref" 'BEGIN { printf "%.2f", a / b }')
    printf '%-6s %12s %12s %8s\n' "$label" "$ours" "$ref" "$ratio"
}

echo "SMTP, $n messages, one connection each, best of $rounds rounds, sink aiosmtpd on $host"
printf '%-6s %12s %12s %8s\n' "" "Vistemar/s" "smtplib/s" "ratio"
run plain --port "$plain_port"
run TLS --port "$tls_port" --ca-file "$work/ca.crt"
