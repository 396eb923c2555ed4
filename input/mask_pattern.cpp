// Pattern masks: hidden pixels are filled by continuing the repeating
// texture around them (tiles, brick walls, water). The rectangle is peeled
// from its edges inwards, always along the side whose surroundings look most
// periodic, and every filled pixel becomes a source for the next ones.
#include "input/mask_methods.h"

#include <omp.h>

#include <cstdint>

namespace {

struct Candidate {
    unsigned score = 0;
    int64_t a = -1, b = -1;
};

// Highest score first; equal scores go to the lower, then the more right
// position, so the outcome never depends on which thread saw what first.
bool Better(const Candidate& x, const Candidate& y) {
    if (x.score != y.score) return x.score > y.score;
    if (x.b != y.b) return x.b > y.b;
    return x.a > y.a;
}

int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
int64_t CeilDiv(int64_t n, int64_t d) { return -FloorDiv(-n, d); }

// The comparison windows are 8x8, or the whole frame side when it is shorter.
constexpr unsigned kWindow = 8;

struct PatternSearch {
    const uint32_t* frame;
    unsigned width, height, ww, wh;
    uint32_t target[kWindow * kWindow];  // the target's window, row-major ww x wh

    int64_t WindowX(int64_t x) const { return std::clamp<int64_t>(x - 4, 0, width - ww); }
    int64_t WindowY(int64_t y) const { return std::clamp<int64_t>(y - 4, 0, height - wh); }

    // Positions where the target is unknown or agrees with the candidate;
    // 0 unless the candidate's whole window is opaque.
    unsigned Score(int64_t a, int64_t b) const {
        if (!IsOpaque(frame[static_cast<size_t>(b) * width + a])) return 0;
        const int64_t cx = WindowX(a), cy = WindowY(b);
        unsigned score = 0;
        for (unsigned j = 0; j < wh; ++j) {
            const uint32_t* row = frame + static_cast<size_t>(cy + j) * width + cx;
            for (unsigned i = 0; i < ww; ++i) {
                if (!IsOpaque(row[i])) return 0;
                const uint32_t t = target[j * ww + i];
                if (!IsOpaque(t) || t == row[i]) ++score;
            }
        }
        return score;
    }
};

}  // namespace

// Long runs of positions that equal the position one period on (without
// being a flat stretch) score quadratically.
uint64_t Periodicity(const uint32_t* frame, size_t start, size_t stride, unsigned length) {
    static const unsigned kPeriods[] = {3, 6, 12, 24};
    auto at = [&](unsigned k) { return frame[start + k * stride]; };
    uint64_t total = 0;
    for (unsigned p : kPeriods) {
        uint64_t sum = 0, run = 0;
        for (unsigned o = 0; o < p; ++o) {
            for (unsigned k = o; k + p < length; k += p) {
                bool continues = at(k) == at(k + p);
                if (continues) {
                    bool flat = true;
                    for (unsigned i = k + 1; i < k + p && flat; ++i) flat = at(i) == at(k);
                    continues = !flat;
                }
                if (continues) {
                    ++run;
                } else {
                    sum += run * run;
                    run = 0;
                }
            }
        }
        sum += run * run;
        total += p * sum;
    }
    return total;
}

uint32_t Extrapolate(const uint32_t* frame, unsigned width, unsigned height, MaskRect rect,
                     unsigned column, unsigned row) {
    const int64_t tx = static_cast<int64_t>(rect.x) + column, ty = static_cast<int64_t>(rect.y) + row;
    const uint32_t current = frame[static_cast<size_t>(ty) * width + tx];

    PatternSearch s;
    s.frame = frame;
    s.width = width;
    s.height = height;
    s.ww = std::min(kWindow, width);
    s.wh = std::min(kWindow, height);
    const int64_t twx = s.WindowX(tx), twy = s.WindowY(ty);
    for (unsigned j = 0; j < s.wh; ++j)
        for (unsigned i = 0; i < s.ww; ++i)
            s.target[j * s.ww + i] = frame[static_cast<size_t>(twy + j) * width + twx + i];

    // Period 16, 32, 64, ... in both directions. The candidates of a period
    // do not depend on the other direction's period, and every candidate of
    // the shorter periods has already scored 0, so each round only needs to
    // score the candidates of its new period. Once the period is longer than
    // both sides of the frame it has no candidates left.
    for (int64_t period = 16; period <= width || period <= height; period *= 2) {
        // In the target's row: from the last position at or before 2 periods
        // left of the rectangle to the first one 2 periods right of it,
        // clipped to the frame; the same in its column.
        const int64_t rowFirst = std::max(FloorDiv(int64_t(rect.x) - 2 * period - tx, period), CeilDiv(-tx, period));
        const int64_t rowLast = std::min(CeilDiv(int64_t(rect.x) + rect.w + 2 * period - tx, period),
                                         FloorDiv(int64_t(width) - 1 - tx, period));
        const int64_t colFirst = std::max(FloorDiv(int64_t(rect.y) - 2 * period - ty, period), CeilDiv(-ty, period));
        const int64_t colLast = std::min(CeilDiv(int64_t(rect.y) + rect.h + 2 * period - ty, period),
                                         FloorDiv(int64_t(height) - 1 - ty, period));
        const int64_t rowCount = std::max<int64_t>(rowLast - rowFirst + 1, 0);
        const int64_t total = rowCount + std::max<int64_t>(colLast - colFirst + 1, 0);

        Candidate best;
        // A parallel region costs more than scoring a handful of candidates.
#pragma omp parallel if (total >= 64)
        {
            Candidate local;
#pragma omp for schedule(static) nowait
            for (int64_t i = 0; i < total; ++i) {
                Candidate c;
                if (i < rowCount) {
                    c.a = tx + (rowFirst + i) * period;
                    c.b = ty;
                } else {
                    c.a = tx;
                    c.b = ty + (colFirst + i - rowCount) * period;
                }
                c.score = s.Score(c.a, c.b);
                if (c.score > 0 && Better(c, local)) local = c;
            }
#pragma omp critical(framefuse_pattern_best)
            if (local.score > 0 && Better(local, best)) best = local;
        }
        if (best.score > 0) return frame[static_cast<size_t>(best.b) * width + best.a];
    }
    return current;  // no repetition anywhere: the pixel stays as it is
}

void PeelMaskedPixels(uint32_t* frame, unsigned width, unsigned height, MaskRect rect) {
    MaskRect r = rect;
    auto fill = [&](unsigned column, unsigned row) {
        uint32_t& word = frame[static_cast<size_t>(r.y + row) * width + r.x + column];
        if (!IsOpaque(word)) word = Extrapolate(frame, width, height, r, column, row);
    };

    while (r.w >= 2 && r.h >= 2) {
        double rowScore = 0, columnScore = 0;
        if (r.y > 0) rowScore += double(Periodicity(frame, size_t(r.y - 1) * width + r.x, 1, r.w)) / r.w;
        if (r.y + r.h < height) rowScore += double(Periodicity(frame, size_t(r.y + r.h) * width + r.x, 1, r.w)) / r.w;
        if (r.x > 0) columnScore += double(Periodicity(frame, size_t(r.y) * width + r.x - 1, width, r.h)) / r.h;
        if (r.x + r.w < width)
            columnScore += double(Periodicity(frame, size_t(r.y) * width + r.x + r.w, width, r.h)) / r.h;

        if (rowScore <= columnScore) {
            if (r.x == 0 && r.w != width) {
                for (unsigned row = 0; row < r.h; ++row) fill(r.w - 1, row);
                r.w -= 1;
            } else if (r.x + r.w == width && r.x > 0) {
                for (unsigned row = 0; row < r.h; ++row) fill(0, row);
                r.x += 1;
                r.w -= 1;
            } else {
                for (unsigned row = 0; row < r.h; ++row) {
                    fill(0, row);
                    fill(r.w - 1, row);
                }
                r.x += 1;
                r.w -= 2;
            }
        } else {
            if (r.y == 0 && r.h != height) {
                for (unsigned column = 0; column < r.w; ++column) fill(column, r.h - 1);
                r.h -= 1;
            } else if (r.y + r.h == height && r.y > 0) {
                for (unsigned column = 0; column < r.w; ++column) fill(column, 0);
                r.y += 1;
                r.h -= 1;
            } else {
                for (unsigned column = 0; column < r.w; ++column) {
                    fill(column, 0);
                    fill(column, r.h - 1);
                }
                r.y += 1;
                r.h -= 2;
            }
        }
    }
    // What is left is less than two pixels wide or high.
    for (unsigned row = 0; row < r.h; ++row)
        for (unsigned column = 0; column < r.w; ++column) fill(column, row);
}
