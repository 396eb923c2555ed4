#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/ unless FF_FUZZ_BUILD is
# set) and runs each one for a bounded time on a copy of its seed corpus.
# Any crash, leak, time-out, memory blow-up or sanitizer report stops the
# target with a non-zero status, and this script then fails.
#
#   fuzz/run.sh [seconds per target] [target ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
build="${FF_FUZZ_BUILD:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFF_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(command_line option_values image_input gif_frames video_probe palette_file transform deltae output_pattern)
status=0
for target in "${targets[@]}"; do
    work="$build/fuzz-work/$target"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
    log="$work/log.txt"
    # The targets print the program's own messages for every bad input;
    # close_fd_mask keeps them out of the log, the fuzzer's report stays.
    if (cd "$work" && ASAN_OPTIONS=detect_leaks=1:allocator_release_to_os_interval_ms=500 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
            -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$work/artifacts/" corpus >"$log" 2>&1); then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        echo "$target: ok, ${runs:-?} executions in ${seconds}s"
    else
        echo "$target: FAILED (log: $log)"
        grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -20 || true
        status=1
    fi
done
exit $status
