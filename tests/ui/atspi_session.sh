#!/bin/sh
# Runs a command as a program runs on a desktop with a screen reader: a session bus of its
# own, the accessibility bus beside it (at-spi-bus-launcher, which starts the registry),
# and a virtual display; every per-user path points into a temporary folder. Exits 77 (a
# skip for ctest) when the buses cannot be started here; otherwise with the command's code.
set -u

if [ -z "${VISTEMAR_ATSPI_INNER:-}" ]; then
    launcher=""
    for p in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
        if [ -x "$p" ]; then launcher=$p; break; fi
    done
    if [ -z "$launcher" ] || ! command -v dbus-run-session >/dev/null ||
        ! command -v xvfb-run >/dev/null; then
        echo "SKIP: no accessibility bus here (at-spi2-core, dbus, xvfb)"
        exit 77
    fi
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    mkdir -p "$tmp/home" "$tmp/run" "$tmp/config" "$tmp/data" "$tmp/cache"
    chmod 700 "$tmp/run"
    HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/run XDG_CONFIG_HOME=$tmp/config \
        XDG_DATA_HOME=$tmp/data XDG_CACHE_HOME=$tmp/cache GSETTINGS_BACKEND=memory \
        VISTEMAR_ATSPI_INNER=$launcher dbus-run-session -- "$0" "$@"
    exit $?
fi

# On the private session bus: asking for the accessibility bus's address starts its
# launcher (D-Bus activation), which starts the bus and, at the first client, the registry.
tries=0
until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ $tries -gt 50 ]; then
        echo "SKIP: the accessibility bus did not start"
        exit 77
    fi
    sleep 0.2
done
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 xvfb-run -a "$@"
