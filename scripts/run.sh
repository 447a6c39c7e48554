#!/bin/sh
# Installs what is missing, builds Vistemar, creates a demo database beside the program
# when none exists, and starts the program.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/deps.sh"
"$src/scripts/build.sh" "$src/build"

bin="$src/build/bin"
db="${VISTEMAR_DB:-$bin/Vistemar.mdb}"
if [ ! -e "$db" ]; then
    "$bin/vistemarctl" init --demo "$db"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Vistemar is built, and its database is $db."
    echo "There is no display here (DISPLAY and WAYLAND_DISPLAY are empty), so the program"
    echo "cannot open its window. Run this command again in a graphical session, or start"
    echo "the program under a virtual display: xvfb-run -a $bin/vistemar"
    exit 1
fi
exec env VISTEMAR_DB="$db" "$bin/vistemar"
