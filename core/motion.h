// A frame's motion and the range of motions alignment may choose from.
#pragma once

// How far the camera moved since the previous frame, in pixels: frame pixel
// (x, y) shows what previous-frame pixel (x + dx, y + dy) showed.
struct Motion {
    int dx = 0, dy = 0;
};

// The inclusive limits of --mvrange. Every aligner asks the same question
// of it, so the bounds are tested in one place.
struct MotionRange {
    int xmin = -9999, ymin = -9999, xmax = 9999, ymax = 9999;

    bool Contains(int dx, int dy) const { return dx >= xmin && dx <= xmax && dy >= ymin && dy <= ymax; }
    bool Contains(Motion m) const { return Contains(m.dx, m.dy); }
};
