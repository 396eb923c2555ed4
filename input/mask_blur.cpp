// Delogo masks: every hidden pixel becomes the average of the opaque pixels
// within a circle whose radius grows with the distance to the nearest opaque
// pixel, so thin masks get sharp fills and large ones smooth fills.
#include "input/mask_methods.h"

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/parallel_rows.h"
#include "core/pixel_word.h"
#include "core/yuv.h"

namespace {

// Smallest squared distance from (px, py) to an opaque pixel in a window of
// half-widths (sx, sy) around it, the window doubling until it holds one.
// Returns 0 when the window covers the whole frame without finding any.
int64_t NearestOpaqueDistance2(const uint32_t* src, unsigned width, unsigned height, int64_t px,
                               int64_t py, int64_t sx, int64_t sy) {
    const int64_t maxX = static_cast<int64_t>(width) - 1, maxY = static_cast<int64_t>(height) - 1;
    for (;;) {
        const int64_t x0 = std::max<int64_t>(px - sx, 0), x1 = std::min(px + sx, maxX);
        const int64_t y0 = std::max<int64_t>(py - sy, 0), y1 = std::min(py + sy, maxY);
        // Rows outward from py and, in each row, columns outward from px, so
        // the scan stops as soon as nothing nearer than the best can follow:
        // a wide mask does not scan its whole wide window for every pixel.
        int64_t best = INT64_MAX;
        const int64_t maxDy = std::max(py - y0, y1 - py), maxDx = std::max(px - x0, x1 - px);
        for (int64_t dy = 0; dy <= maxDy && dy * dy < best; ++dy) {
            for (const int64_t y : {py - dy, py + dy}) {
                if (y < y0 || y > y1) continue;
                const uint32_t* row = src + static_cast<size_t>(y) * width;
                for (int64_t dx = 0; dx <= maxDx && dx * dx + dy * dy < best; ++dx) {
                    if ((px - dx >= x0 && IsOpaque(row[px - dx])) || (px + dx <= x1 && IsOpaque(row[px + dx]))) {
                        best = dx * dx + dy * dy;  // the nearest of this row
                        break;
                    }
                }
                if (dy == 0) break;  // one row at the centre
            }
        }
        if (best != INT64_MAX) return best;
        if (x0 == 0 && y0 == 0 && x1 == maxX && y1 == maxY) return 0;  // no opaque pixel anywhere
        sx *= 2;
        sy *= 2;
    }
}

// Averages channel by channel, rounding to nearest.
struct RgbAverage {
    uint64_t r = 0, g = 0, b = 0, n = 0;
    void Add(uint32_t w) {
        r += RedOf(w);
        g += GreenOf(w);
        b += BlueOf(w);
        ++n;
    }
    uint32_t Result() const {
        const uint64_t half = n / 2;
        return static_cast<uint32_t>(((r + half) / n) << 16 | ((g + half) / n) << 8 | ((b + half) / n));
    }
};

// Averages in YUV, which keeps the brightness of mixed colours more natural.
struct YuvAverage {
    float y = 0, u = 0, v = 0;
    unsigned n = 0;
    void Add(uint32_t w) {
        const YuvFloat yuv = YuvFloatFromRgb(RedOf(w), GreenOf(w), BlueOf(w));
        y += yuv.y;
        u += yuv.u;
        v += yuv.v;
        ++n;
    }
    uint32_t Result() const {
        const float count = static_cast<float>(n);
        return RgbFromYuvFloat(y / count, u / count, v / count);
    }
};

template <class Average>
uint32_t BlurPixel(const uint32_t* src, unsigned width, unsigned height, MaskRect rect, unsigned px,
                   unsigned py) {
    const unsigned c = px - rect.x, r = py - rect.y;
    const int64_t d2 = NearestOpaqueDistance2(src, width, height, px, py, std::min(c, rect.w - c) + 1,
                                              std::min(r, rect.h - r) + 1);
    if (d2 == 0) return NoPixel;
    const int64_t radius =
        d2 == 1 ? 1 : static_cast<int64_t>(1.25f * std::sqrt(static_cast<float>(d2)) + 0.5f);
    const int64_t radius2 = radius * radius;
    const int64_t ipx = px, ipy = py;
    const int64_t x0 = std::max<int64_t>(ipx - radius, 0), x1 = std::min<int64_t>(ipx + radius, width - 1);
    const int64_t y0 = std::max<int64_t>(ipy - radius, 0), y1 = std::min<int64_t>(ipy + radius, height - 1);
    Average avg;
    for (int64_t y = y0; y <= y1; ++y) {
        const uint32_t* row = src + static_cast<size_t>(y) * width;
        const int64_t dy2 = (y - ipy) * (y - ipy);
        for (int64_t x = x0; x <= x1; ++x)
            if (IsOpaque(row[x]) && (x - ipx) * (x - ipx) + dy2 <= radius2) avg.Add(row[x]);
    }
    return avg.n == 0 ? NoPixel : avg.Result();
}

template <class Average>
void BlurRect(uint32_t* frame, const uint32_t* src, unsigned width, unsigned height, MaskRect rect) {
#pragma omp parallel
    {
        // Every blurred pixel is costly, so all threads share the mask's rows
        // whatever its size.
        const RowRange rows = RowsOfThread(rect.h, static_cast<unsigned>(omp_get_num_threads()),
                                           static_cast<unsigned>(omp_get_thread_num()));
        const unsigned begin = rect.y + rows.begin, end = rect.y + rows.end;
        for (unsigned py = begin; py < end; ++py) {
            const size_t rowStart = static_cast<size_t>(py) * width;
            for (unsigned px = rect.x; px < rect.x + rect.w; ++px)
                if (!IsOpaque(src[rowStart + px]))
                    frame[rowStart + px] = BlurPixel<Average>(src, width, height, rect, px, py);
        }
    }
}

}  // namespace

void BlurMaskedPixels(uint32_t* frame, unsigned width, unsigned height, MaskRect rect, bool useYuv,
                      std::vector<uint32_t>& copy) {
    // Every pixel reads the frame as it was before this mask, so the result
    // does not depend on the order in which the threads fill pixels. The
    // caller keeps the copy between frames to avoid a new allocation per
    // frame.
    copy.assign(frame, frame + static_cast<size_t>(width) * height);
    if (useYuv)
        BlurRect<YuvAverage>(frame, copy.data(), width, height, rect);
    else
        BlurRect<RgbAverage>(frame, copy.data(), width, height, rect);
}
