#!/usr/bin/env bash
# Which folder includes which: reads every #include "folder/file" of the
# program's sources (tests, tools and benchmarks left out) and prints one line
# per pair of folders with the number of include lines.
#
#   tools/include_graph.sh [--check] [ROOT]
#
# ROOT defaults to this checkout. With --check it also compares the graph
# with the layer order below and exits 1, naming the includes, when a folder
# includes one it may not use. The same order is described in the README's
# layout section.
set -euo pipefail

check=0
if [ "${1:-}" = "--check" ]; then check=1; shift; fi
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"

# folder: the folders it may include (besides itself)
allowed() {
    case "$1" in
    core) echo "" ;;
    decode) echo "core" ;;
    pixels | color) echo "core" ;;
    input) echo "core decode" ;;
    palette) echo "core decode color" ;;
    dither) echo "core color palette" ;;
    output) echo "core decode input color palette dither" ;;
    canvas) echo "core pixels" ;;
    align) echo "core pixels canvas" ;;
    export) echo "core decode pixels input output color palette dither canvas" ;;
    driver) echo "core decode pixels input output color palette dither canvas align export" ;;
    *) echo "?" ;;
    esac
}

folders="core decode pixels input color palette dither output canvas align export driver"
edges="$(
    cd "$root"
    for folder in $folders; do
        [ -d "$folder" ] || continue
        find "$folder" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) | LC_ALL=C sort | while read -r file; do
            sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/[^"]*".*/\1/p' "$file" |
                while read -r target; do
                    [ "$target" = "$folder" ] || echo "$folder $target $file"
                done
        done
    done
)"

if [ -z "$edges" ]; then
    echo "(no includes between folders)"
else
    echo "$edges" | awk '{print $1 " -> " $2}' | LC_ALL=C sort | uniq -c | awk '{printf "%-10s -> %-8s %3d\n", $2, $4, $1}'
fi

[ "$check" = 1 ] || exit 0
bad=0
while read -r from to file; do
    [ -n "$from" ] || continue
    ok=0
    for a in $(allowed "$from"); do [ "$a" = "$to" ] && ok=1; done
    if [ "$ok" = 0 ]; then
        echo "layer violation: $file ($from/) includes $to/" >&2
        bad=1
    fi
done <<<"$edges"
[ "$bad" = 0 ] && echo "layers: every include looks down"
exit "$bad"
