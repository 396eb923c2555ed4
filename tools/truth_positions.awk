# The position lines that a correct framefuse run prints for a scene, read
# from the scene's truth.txt (scenegen's camera positions, comment lines
# starting with #): each frame's camera position relative to the top-left
# corner of all frames so far.
#
#   awk -f tools/truth_positions.awk SCENE/truth.txt
!/^#/ {
    x = $4; y = $5
    if (n == 0) { mx = x; my = y }
    if (x < mx) mx = x
    if (y < my) my = y
    printf "/*%5u*/ %d,%d,\n", n++, x - mx, y - my
}
