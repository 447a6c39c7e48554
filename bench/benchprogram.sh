# shellcheck shell=sh disable=SC2034,SC2154 # variables for and from the sourcing script
# Sourced by the benchmark scripts; not run by itself. The caller sets `src` (the source
# tree). bench_program TARGET sets `bench` to the benchmark program TARGET: from the tree
# BUILD_DIR names, else from an optimised tree in build-bench/, configured and built first.
bench_program() {
    if [ -n "${BUILD_DIR:-}" ]; then
        build=$BUILD_DIR
    else
        build="$src/build-bench"
        cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DVISTEMAR_BUILD_TESTS=OFF >/dev/null
        cmake --build "$build" --target "$1" >/dev/null
    fi
    bench="$build/bin/$1"
    if [ ! -x "$bench" ]; then
        echo "$1 not found in $build/bin; build first: scripts/build.sh $build" >&2
        exit 1
    fi
}
