#!/bin/sh
# Builds the libFuzzer targets of the expression language and the template expansion with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a bounded time.
# Usage: tools/fuzz.sh [SECONDS per target, default 60]
# The corpora grow in fuzz/corpus-*/ (not kept in git); a failing input is written to
# fuzz/crash-*, fuzz/timeout-* or fuzz/oom-* and the script exits non-zero.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$src/build-fuzz"

CC=clang CXX=clang++ cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVISTEMAR_FUZZ=ON -DVISTEMAR_SANITIZE=ON -DVISTEMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --target fuzz_evaluate fuzz_expand

for target in evaluate expand; do
    corpus="$src/fuzz/corpus-$target"
    mkdir -p "$corpus"
    echo "== fuzz_$target for $seconds s"
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" UBSAN_OPTIONS="print_stacktrace=1" \
        "$dir/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -dict="$src/fuzz/expr.dict" -artifact_prefix="$src/fuzz/" \
        -print_final_stats=1 "$corpus" "$src/fuzz/seeds/$target"
done
echo "Both fuzz targets ran clean for $seconds s each."
