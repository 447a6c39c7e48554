#!/bin/sh
# Start-up benchmark: time from start to the main window shown, and resident memory once
# idle, of Vistemar over a demo database against a minimal Qt program that shows one window.
# usage: bench/startup.sh [RUNS]   (builds into build/ first; offscreen unless DISPLAY is set)
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
"$src/scripts/build.sh" "$src/build" >/dev/null
bin="$src/build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/vistemarctl" init --demo "$work/Vistemar.mdb" >/dev/null
export VISTEMAR_DB="$work/Vistemar.mdb" VISTEMAR_CFG_DIR="$work/cfg" VISTEMAR_USER_DIR="$work/user"
export VISTEMAR_RUNTIME_DIR="$work/run" XDG_RUNTIME_DIR="$work/run"
export QT_LOGGING_RULES="vistemar.startup=true"
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
mkdir -p "$work/run" && chmod 700 "$work/run"
echo "platform: ${QT_QPA_PLATFORM:-xcb}"
"$bin/bench_startup" "$runs" 2000 "$bin/vistemar" "$bin/bench_minimal_window"
