# Shared start of the benchmark scripts; source it, then call
#   bench_setup <cmake targets...>
# It sets root, build (absolute: the timed runs change directory), jobs and
# work (a scratch directory removed on exit), makes sure hyperfine and
# /usr/bin/time exist, and builds the targets in Release mode, showing the
# build output only when the build fails.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FRAMEFUSE_BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
jobs="${BENCH_JOBS:-2}"

# The package installation is the one of run.sh and test.sh.
# shellcheck source=../tools/setup.sh
source "$root/tools/setup.sh"

bench_need_tools() {
    ff_install_packages hyperfine time
}

bench_setup() {
    bench_need_tools
    local log
    log="$(mktemp "${TMPDIR:-/tmp}/framefuse-bench-build.XXXXXX")"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
    fi
    local build_type
    build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
    if [ "$build_type" != "Release" ]; then
        echo "warning: $build is configured as '${build_type}', not Release; figures will not be representative" >&2
    fi
    if ! cmake --build "$build" --target "$@" -j "$jobs" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        exit 1
    fi
    rm -f "$log"
    local target
    for target in "$@"; do
        [ -x "$build/$target" ] || { echo "missing $build/$target after the build" >&2; exit 1; }
    done
    framefuse="$build/framefuse"
    work="$(mktemp -d "${TMPDIR:-/tmp}/framefuse-bench.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
}

# Runs framefuse in directory DIR with the given arguments and stops the
# benchmark when it fails or its position lines differ from $work/expected
# (a run that misplaces frames is not worth timing). Its position lines
# and messages are kept as $work/NAME.pos and $work/NAME.err.
#   bench_check NAME DIR ARGUMENTS...
bench_check() {
    local name="$1" dir="$2"
    shift 2
    if ! (cd "$dir" && "$framefuse" "$@" >"$work/$name.pos" 2>"$work/$name.err"); then
        echo "framefuse ($name) failed:" >&2
        cat "$work/$name.err" >&2
        exit 1
    fi
    if ! cmp -s "$work/expected" "$work/$name.pos"; then
        echo "framefuse ($name) misplaced frames:" >&2
        diff "$work/expected" "$work/$name.pos" | head -20 >&2
        exit 1
    fi
}
