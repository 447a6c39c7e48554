#!/bin/sh
# Installs what is missing, builds Vistemar twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
"$src/scripts/deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

"$src/scripts/build.sh" "$src/build"
(cd "$src/build" && ctest --output-on-failure --parallel "$jobs")

"$src/scripts/build.sh" "$src/build-asan" -DVISTEMAR_SANITIZE=ON
(cd "$src/build-asan" && ctest --output-on-failure --parallel "$jobs")
echo "All tests passed (plain and sanitizer builds)."
