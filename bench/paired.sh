#!/usr/bin/env bash
# Two whole processes timed in turn, for ratios that mean something on a
# machine whose speed drifts while it is measured.
#
#   bench/paired.sh [-n RUNS] COMMAND_A [COMMAND_B]
#
# Runs COMMAND_A and COMMAND_B one warm-up run each (not counted), then RUNS
# times each in turn: A B A B ... (default 5). Each command is one shell
# command line, run by sh -c with empty input; its output goes to a log file
# that is shown when a run fails. Every run's wall seconds come from bash's
# clock around it, its CPU seconds (user + system) and peak memory (maximum
# resident set size) from /usr/bin/time (Debian package `time`), which
# measures the process it starts: write `exec` before the measured program
# (cd DIR && exec framefuse ...) so that the shell hands its process over to
# it. Prints one figure a line, the value last:
#
#   runs 5
#   A wall s 1.234       median of A's runs
#   A cpu s 2.345
#   A peak MiB 56.7
#   B wall s ...         the same for B
#   A/B wall 1.0123      median of the ratios of each pair (A's run i
#   A/B cpu 0.9876       against B's run i)
#
# The pair-by-pair ratio keeps a slow spell of the machine out of the
# figure: it slows both runs of a pair alike. Without COMMAND_B, A alone is
# run and only its lines are printed. Exits with status 1, naming the
# command, when a run fails (a failed run is not worth a figure), and 2 on
# unusable arguments.
set -euo pipefail

usage() { echo "usage: $0 [-n RUNS] COMMAND_A [COMMAND_B]" >&2; exit 2; }
runs=5
if [ "${1:-}" = "-n" ]; then
    [ $# -ge 2 ] || usage
    runs="$2"
    shift 2
fi
case "$runs" in '' | *[!0-9]* | 0) usage ;; esac
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ -z "$1" ]; then usage; fi
commands=("$1")
[ $# -lt 2 ] || commands+=("$2")
[ -x /usr/bin/time ] || { echo "$0 needs /usr/bin/time (Debian package time)" >&2; exit 2; }

tmp="$(mktemp -d "${TMPDIR:-/tmp}/framefuse-paired.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

# One run of command K; when COUNT is 1 its figures are added to $tmp/K as
# "wall-microseconds user-seconds system-seconds peak-KiB".
timed_run() {  # k count
    local k="$1" count="$2" start end rc=0
    # EPOCHREALTIME with its decimal point taken out: microseconds, in any
    # locale.
    start="${EPOCHREALTIME/[.,]/}"
    /usr/bin/time -f '%U %S %M' -o "$tmp/time" sh -c "${commands[$k]}" </dev/null >"$tmp/log" 2>&1 || rc=$?
    end="${EPOCHREALTIME/[.,]/}"
    if [ "$rc" -ne 0 ]; then
        printf 'command %s exited with status %s: %s\n' "$([ "$k" = 0 ] && echo A || echo B)" "$rc" \
            "${commands[$k]}" >&2
        tail -n 20 "$tmp/log" >&2
        exit 1
    fi
    [ "$count" = 1 ] || return 0
    # On a run that succeeded the format's line is the file's only one.
    echo "$((end - start)) $(tail -n 1 "$tmp/time")" >>"$tmp/$k"
}

for ((i = 0; i <= runs; ++i)); do
    for k in "${!commands[@]}"; do timed_run "$k" "$((i > 0))"; done
done

files=("$tmp/0")
[ "${#commands[@]}" -lt 2 ] || files+=("$tmp/1")
awk -v runs="$runs" '
    # The middle value of v[1..n], or the mean of the two middle ones.
    function median(v, n,   s, i, j, t) {
        for (i = 1; i <= n; ++i) s[i] = v[i]
        for (i = 2; i <= n; ++i)
            for (j = i; j > 1 && s[j - 1] > s[j]; --j) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
        return n % 2 ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
    }
    FNR == 1 { side = (side == "" ? "A" : "B"); n = 0 }
    {
        ++n
        wall[side, n] = $1 / 1e6
        cpu[side, n] = $2 + $3
        peak[side, n] = $4 / 1024
    }
    END {
        print "runs " runs
        for (k = 1; k <= 2; ++k) {
            side = k == 1 ? "A" : "B"
            if (!((side, 1) in wall)) continue
            for (i = 1; i <= runs; ++i) { w[i] = wall[side, i]; c[i] = cpu[side, i]; p[i] = peak[side, i] }
            printf "%s wall s %.3f\n", side, median(w, runs)
            printf "%s cpu s %.3f\n", side, median(c, runs)
            printf "%s peak MiB %.1f\n", side, median(p, runs)
        }
        if (!(("B", 1) in wall)) exit
        for (i = 1; i <= runs; ++i) w[i] = wall["A", i] / wall["B", i]
        printf "A/B wall %.4f\n", median(w, runs)
        # /usr/bin/time counts CPU time in hundredths: a pair whose B shows
        # none has no ratio.
        m = 0
        for (i = 1; i <= runs; ++i) if (cpu["B", i] > 0) c[++m] = cpu["A", i] / cpu["B", i]
        if (m > 0) printf "A/B cpu %.4f\n", median(c, m)
        else print "A/B cpu -"
    }' "${files[@]}"
