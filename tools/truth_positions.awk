# The position lines that a correct framefuse run prints for a scene, read
# from the scene's truth.txt (scenegen's camera positions, comment lines
# starting with #): each frame's camera position relative to the top-left
# corner of all frames so far.
#
# A frame marked "nodetail" shows nothing that tells where it is: it gets
# the line "-", which no run prints, and its camera position does not count
# towards the corner (framefuse leaves such a frame where the last one was).
#
#   awk -f tools/truth_positions.awk SCENE/truth.txt
!/^#/ {
    if ($6 == "nodetail") { printf "-\n"; n++; next }
    x = $4; y = $5
    if (!started) { mx = x; my = y; started = 1 }
    if (x < mx) mx = x
    if (y < my) my = y
    printf "/*%5u*/ %d,%d,\n", n++, x - mx, y - my
}
