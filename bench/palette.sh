#!/usr/bin/env bash
# Palette reduction benchmark: what do counting and each reduction method
# cost on a photograph, beside pngquant and ImageMagick on the same picture?
#
# Uses a 512x512 photograph (by default astronaut.png of Debian's
# python3-skimage; BENCH_PHOTO names another). Two tables:
#
# 1. The steps alone, inside one process (palette_steps_bench): colour
#    counting, then each method applied to a copy of the counted histogram,
#    best of BENCH_RUNS, with the ratio to counting.
#
# 2. Whole runs, timed with hyperfine one after the other in the same
#    invocation (decoding, counting, reducing and writing the file):
#   no -Q        framefuse without --quantize: decoding and a truecolour
#                write, the floor of every run below
#   -Qm,256 -Qd,256 -Qb,256 -Qq,256 -Qo,256   each method to 256 colours
#   -Qg,64       merging compares all pairs in every step, so its cost grows
#                with the cube of the number of colours; on a photograph of
#                100000 colours it runs for days. It is timed after a median
#                cut to BENCH_MERGE_FROM colours (default 1024 and 2048),
#                beside that median cut alone
#   pngquant 256 and convert -colors 256 on the same photograph.
# It prints a table of mean times and their ratio to the run without -Q, and
# writes the reduced pictures into BENCH_KEEP when that names a directory,
# so they can be looked at.
#
# Environment:
#   FRAMEFUSE_BUILD_DIR  build directory (default: <project>/build)
#   BENCH_PHOTO          the photograph (PNG)
#   BENCH_MERGE_FROM     colour counts to merge from (default "1024 2048")
#   BENCH_RUNS           hyperfine runs per command (default 5)
#   BENCH_KEEP           directory to copy the reduced pictures into
#   BENCH_JOBS           parallel build jobs (default 2)
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${BENCH_RUNS:-5}"
merge_from="${BENCH_MERGE_FROM:-1024 2048}"

need=()
command -v pngquant >/dev/null 2>&1 || need+=(pngquant)
command -v convert >/dev/null 2>&1 || need+=(imagemagick)
photo="${BENCH_PHOTO:-}"
if [ -z "$photo" ]; then
    photo="$(dpkg -L python3-skimage 2>/dev/null | grep '/skimage/data/astronaut\.png$' | head -n 1 || true)"
    [ -n "$photo" ] || need+=(python3-skimage)
fi
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y --no-install-recommends "${need[@]}" >/dev/null 2>&1 ||
            { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${need[@]}" >/dev/null; }
    else
        echo "missing benchmark packages; install them with: sudo apt-get install ${need[*]}" >&2
        exit 1
    fi
    [ -n "$photo" ] || photo="$(dpkg -L python3-skimage | grep '/skimage/data/astronaut\.png$' | head -n 1)"
fi
[ -f "$photo" ] || { echo "no photograph at '$photo'" >&2; exit 1; }

bench_setup framefuse palette_steps_bench
cp "$photo" "$work/photo.png"

steps=(m,256 d,256 b,256 q,256 o,256)
for m in $merge_from; do steps+=("m,$m" "m,$m+g,64"); done
echo "Steps alone (best of $runs):"
printf '| %-16s | %9s | %8s | %8s |\n' step "time (s)" "/ count" colours
printf '|%s|%s|%s|%s|\n' ------------------ ----------- ---------- ----------
"$build/palette_steps_bench" "$work/photo.png" "$runs" "${steps[@]}" 2>/dev/null
echo

# name|framefuse arguments, or name|!command for the other programs
cases=("no -Q|" "-Qm,256|-Qm,256" "-Qd,256|-Qd,256" "-Qb,256|-Qb,256" "-Qq,256|-Qq,256"
       "-Qo,256|-Qo,256")
for m in $merge_from; do
    cases+=("-Qm,$m|-Qm,$m" "-Qm,$m -Qg,64|-Qm,$m -Qg,64")
done
cases+=("pngquant 256|!pngquant --force --output out.png 256 photo.png"
        "convert -colors 256|!convert photo.png -colors 256 out.png")

q() { printf '%q' "$1"; }
hyperfine_args=()
index=0
for c in "${cases[@]}"; do
    name="${c%%|*}"
    what="${c#*|}"
    dir="$work/run$index"
    mkdir -p "$dir"
    cp "$work/photo.png" "$dir/photo.png"
    if [ "${what:0:1}" = "!" ]; then
        cmd="cd $(q "$dir") && ${what:1}"
    else
        # shellcheck disable=SC2206  # the arguments are words on purpose
        words=($what)  # empty for the run without -Q
        cmd="cd $(q "$dir") && $(q "$framefuse") --noalign"
        for w in "${words[@]}"; do cmd+=" $(q "$w")"; done
        cmd+=" -o out.png photo.png"
    fi
    # Checked once before timing: a failing run must not be timed as fast.
    if ! (eval "$cmd") >/dev/null 2>"$work/err" || [ ! -s "$dir/out.png" ]; then
        echo "$name failed:" >&2
        tail -n 5 "$work/err" >&2
        exit 1
    fi
    [ "$name" = "-Qm,256" ] && colours="$(grep -o '[0-9]* colors detected' "$work/err" | head -n 1)"
    hyperfine_args+=("--command-name=$name" "$cmd")
    index=$((index + 1))
done

echo "Whole runs on $photo ($colours):"
hyperfine --warmup 1 --runs "$runs" --export-csv "$work/times.csv" --style basic "${hyperfine_args[@]}" >/dev/null

if [ -n "${BENCH_KEEP:-}" ]; then
    mkdir -p "$BENCH_KEEP"
    index=0
    for c in "${cases[@]}"; do
        name="${c%%|*}"
        cp "$work/run$index/out.png" "$BENCH_KEEP/$(printf '%s' "$name" | tr -c 'A-Za-z0-9,\n' '_').png"
        index=$((index + 1))
    done
fi

# CSV columns: command,mean,stddev,median,user,system,min,max (names with
# commas come quoted, so a real CSV reader is used).
python3 - "$work/times.csv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
base = next(float(r["mean"]) for r in rows if r["command"] == "no -Q")
print("| %-22s | %9s | %7s | %13s |" % ("run", "mean (s)", "+- (s)", "/ no -Q"))
print("|%s|%s|%s|%s|" % ("-" * 24, "-" * 11, "-" * 9, "-" * 15))
for r in rows:
    print("| %-22s | %9.3f | %7.3f | %13.2f |" % (r["command"], float(r["mean"]), float(r["stddev"]),
                                                 float(r["mean"]) / base))
PY
