#!/usr/bin/env bash
# Compares what two framefuse builds print without reading a frame: every
# help level, the version, and the -v settings report with the start-up
# warnings over a table of option combinations. Each run's exit status,
# standard output and standard error must be equal byte for byte. The help
# texts and the report are assembled from the option rows and the settings;
# this is the check that a change to either leaves every byte in place.
#
#   tools/help_identity.sh BEFORE AFTER   (build directories or framefuse binaries)
#
# Prints one line per run and exits 1 when any run differs.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -ne 2 ]; then
    echo "usage: $0 BEFORE AFTER   (build directories or framefuse binaries)" >&2
    exit 2
fi
# shellcheck source=framefuse_binary.sh
. "$here/framefuse_binary.sh"
before="$(binary_of "$1")"
after="$(binary_of "$2")"
work="$(mktemp -d "${TMPDIR:-/tmp}/framefuse-help.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# No input files: the run stops after the report ("Nothing to do"), in an
# empty directory, so nothing is written.
runs=(
    "-h" "--help" "--longhelp" "--fullhelp" "-V" "--version" "--he" "--long" "--full"
    "-h --fullhelp" "--fullhelp -h" "-l0 --help"
    "-v" "-vv" "-vvv"
    "-v -p *" "-v -p a,l,m -y" "-v -pA" "-v -pc,v --bgmethod0=f --bgmethod1=l -l8 -B3"
    "-v -pF,L -f -3" "-v -p c -b a" "-v --bgmethod0 f -p m" "-v --bgmethod1 l -p c -B 2"
    "-v -g" "-v --gif=always" "-v --gif=never -Q m,8" "-v --noalign -p c"
    "-v -Q m,16" "-vv -Q 2x2x2 -Q d,4" "-v -Q b,32,d,16" "-v -Q q,16 -D fs" "-v -Q o,8 -D sierra-2-4a --deltae"
    "-v -Q m,16 -D v1 --dr 1,1" "-v -Q m,16 -D v2 --dm 4x4 --deltae=cie94" "-v -Q m,16 -D v3 --dr 1,5,7"
    "-v -Q m,16 -D v3 --dr 2,0,-1" "-v -Q m,16 --dm 2x2x-2 --dc 64" "-v -Q m,16 --dm 1x1x1" "-v -Q m,16 --de 0"
    "-v -Q m,16 --de 1.5 --dc 1" "-v -Q m,8 -D jarvis-judice-ninke,stevenson-arce --deltae=bfd"
    "-v -Q m,8 -D Vantor1Iterative,as -g" "-v -Q m,8 --dm 4x4 --dc 16 --dr 0"
    "-v --dm 3x4 --dc 64" "-v --bgmethod0 f -D v3 --dr 1,5,7 -Q d,16 --dm 3x4 --dc 64 --de 2"
    "-v --transform r=g=b=(r+g+b)/3" "-vv --transform r=b --transform b=r" "-vvv --transform r=0x80+(r/2)"
    "-v --transform r=( --dm 3x3" "-v --deltae=(R1-R2)^2 -Q m,4" "-v --deltae=x+ -Q m,4 --dm 3x3"
    "-v --preset fastdither" "-v --preset=lowdither --dc 4" "-v --preset c64palette" "--preset nosuch"
    "-v -m 0,0,8,8 -u blur" "-v -a -4,0,4,0 -r 8,8" "-v --forcealign 0-3=1,0" "-v --padding 1,2,3,4"
    "-v -o out-%2\$s.%3\$s" "-v -o %s%s%s%s"
    "-p q" "-l 0 -B -1 -r 0,0 --gif=maybe -u nothing" "--d 1 --ma 0,0,4,4 -k --quantize" "--dithc=3"
    "-b c" "-Q nosuch,4" "-D nosuch" "--dm x" "--dr 9" "--padding 1,2"
)

status=0
for args in "${runs[@]}"; do
    for side in before after; do
        bin="$before"; [ "$side" = after ] && bin="$after"
        mkdir -p "$work/$side"
        # shellcheck disable=SC2086
        (cd "$work/$side" && set +e; "$bin" $args >"$work/$side.out" 2>"$work/$side.err"; echo $? >"$work/$side.rc")
    done
    if cmp -s "$work/before.out" "$work/after.out" && cmp -s "$work/before.err" "$work/after.err" &&
        cmp -s "$work/before.rc" "$work/after.rc"; then
        printf 'same     %s\n' "$args"
    else
        printf 'DIFFERS  %s\n' "$args"
        diff "$work/before.out" "$work/after.out" | head -5 || true
        diff "$work/before.err" "$work/after.err" | head -5 || true
        status=1
    fi
done
if [ "$status" = 0 ]; then echo "help identity: all ${#runs[@]} runs the same"; fi
exit "$status"
