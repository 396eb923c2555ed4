#!/usr/bin/env bash
# Times two builds against each other on the same generated frames, in one
# hyperfine run per workload, and prints the ratio after/before of the fastest
# runs (below 1: the second build is faster; the fastest of several runs is
# the figure least disturbed by other load on the machine).
#
#   bench/compare_builds.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR
#
# Workloads: placing without alignment (-pl -bl --noalign), default
# alignment, every pixel method (-p '*', 8-frame loops) and a colour
# transformation. Environment: BENCH_FRAMES (default 150), BENCH_RUNS
# (default 10); OpenMP variables reach the timed runs.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ $# -ne 2 ]; then
    echo "usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR" >&2
    exit 2
fi
bench_need_tools
abs() { (cd "$1" && pwd); }
before="$(abs "$1")/framefuse"
after="$(abs "$2")/framefuse"
scenegen="$(abs "$1")/scenegen"
for program in "$before" "$after" "$scenegen"; do
    [ -x "$program" ] || { echo "missing $program" >&2; exit 2; }
done
frames="${BENCH_FRAMES:-150}"
runs="${BENCH_RUNS:-10}"
work="$(mktemp -d "${TMPDIR:-/tmp}/framefuse-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$scenegen" --out "$work/scene" --frames "$frames" --width 320 --height 240 --seed 5 --path mixed --sprites 4 >/dev/null
mkdir -p "$work/out"

workload() {  # name, options...
    local name="$1"; shift
    local json="$work/$name.json"
    local opts="$*"
    (cd "$work/out" && hyperfine --style none --warmup 1 --runs "$runs" --export-json "$json" \
        -n before "$before $opts ../scene/frame*.png" -n after "$after $opts ../scene/frame*.png" >/dev/null 2>&1) ||
        { echo "$name: a run failed" >&2; exit 1; }
    python3 - "$json" "$name" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
b, a = r["before"]["min"], r["after"]["min"]
print(f"{sys.argv[2]:<12} before {b:6.3f} s  after {a:6.3f} s  after/before {a / b:5.2f}")
PY
}

workload place --noalign -pl -bl
workload align -pm
workload all-methods "-p '*'" -l 8
workload transform "--transform 'r=g=b=(r+g+b)/3'" -pm
