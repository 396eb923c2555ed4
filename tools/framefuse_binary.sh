# Sourced by the comparison scripts: binary_of DIR-OR-BINARY prints the
# absolute path of the framefuse binary it names (a build directory stands
# for the framefuse in it) and exits 2 when there is none.
binary_of() {
    local p
    p="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
    if [ -d "$p" ]; then p="$p/framefuse"; fi
    [ -x "$p" ] || { echo "no framefuse binary at $1" >&2; exit 2; }
    echo "$p"
}
