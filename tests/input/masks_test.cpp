// Masks on small frames: which pixels each method touches and what it puts
// there.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/pixel_word.h"
#include "core/settings.h"
#include "input/frame_buffer.h"
#include "input/mask_methods.h"
#include "input/masks.h"

namespace {

constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return r << 16 | g << 8 | b; }

// A frame buffer holding `words`, masked with the given method and masks.
std::vector<uint32_t> Masked(const std::vector<uint32_t>& words, unsigned width, unsigned height,
                             int method, const std::vector<Mask>& masks, bool yuv = false) {
    InputSettings settings;
    settings.MaskMethod = static_cast<MaskMethod>(method);
    settings.Masks = masks;
    settings.UseYUV = yuv;
    FrameBuffer frame;
    frame.Resize(words.size());
    std::copy(words.begin(), words.end(), frame.data());
    MaskScratch scratch;
    ApplyMasks(settings, frame, width, height, scratch);
    return std::vector<uint32_t>(frame.data(), frame.data() + frame.size());
}

Mask MakeMask(unsigned x, unsigned y, unsigned w, unsigned h, std::vector<uint32_t> colours = {}) {
    Mask m;
    m.x = x;
    m.y = y;
    m.width = w;
    m.height = h;
    std::sort(colours.begin(), colours.end());  // the option parser keeps them sorted
    m.colours = std::move(colours);
    return m;
}

// 4x3 frame: opaque white, a white with alpha 5, a transparent white, and
// colours, so the colour keys have something to tell apart.
const std::vector<uint32_t> kSmall = {
    0x00FFFFFF, 0x05FFFFFF, 0x7FFFFFFF, 0x00102030,  //
    0x00FFFFFF, 0x00102030, 0x00405060, 0x00FFFFFF,  //
    0x00000000, 0x00FFFFFF, 0x00102030, 0x00405060,
};

TEST(HoleMask, MarksExactlyTheSelectedPixelsOfTheClippedRectangle) {
    struct Case {
        const char* what;
        std::vector<Mask> masks;
        std::vector<int> marked;  // indices expected to carry the mark
    };
    const Case cases[] = {
        {"whole rectangle", {MakeMask(1, 0, 2, 2)}, {1, 2, 5, 6}},
        {"only opaque white", {MakeMask(0, 0, 4, 3, {0xFFFFFF})}, {0, 4, 7, 9}},
        {"two colours", {MakeMask(0, 1, 4, 2, {0x102030, 0x405060})}, {5, 6, 10, 11}},
        {"clipped at the right and bottom", {MakeMask(2, 1, 100, 100)}, {6, 7, 10, 11}},
        {"outside the frame", {MakeMask(4, 0, 5, 5), MakeMask(0, 3, 5, 5)}, {}},
        // The second mask's colour no longer matches what the first one marked.
        {"overlapping keyed masks", {MakeMask(0, 0, 2, 2), MakeMask(0, 0, 4, 2, {0xFFFFFF})}, {0, 1, 4, 5, 7}},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> out = Masked(kSmall, 4, 3, 0, c.masks);
        for (size_t i = 0; i < kSmall.size(); ++i) {
            const bool expectMarked = std::find(c.marked.begin(), c.marked.end(), int(i)) != c.marked.end();
            const uint32_t expected = expectMarked ? (kSmall[i] | 0xFF000000u) : kSmall[i];
            EXPECT_EQ(out[i], expected) << c.what << ", pixel " << i;
            // Marked words carry no data, so the canvas keeps what it had there.
            if (expectMarked) {
                EXPECT_FALSE(IsRecordable(out[i])) << c.what << ", pixel " << i;
            }
        }
    }
}

TEST(BlankMask, PaintsOnlyTheListedColoursBlack) {
    const std::vector<uint32_t> out = Masked(kSmall, 4, 3, 3, {MakeMask(0, 0, 3, 3, {0xFFFFFF, 0x405060})});
    std::vector<uint32_t> expected = kSmall;
    for (int i : {0, 4, 6, 9}) expected[i] = 0;  // index 7 is white but outside the rectangle
    EXPECT_EQ(out, expected);
    const std::vector<uint32_t> all = Masked(kSmall, 4, 3, 3, {MakeMask(1, 1, 2, 1)});
    EXPECT_EQ(all[5], 0u);
    EXPECT_EQ(all[6], 0u);
    EXPECT_EQ(all[4], kSmall[4]);
}

TEST(BlurMask, FillsFromARadiusThatGrowsWithTheDistanceToTheNearestSource) {
    // One row: A B [m m m] C D E F. The first masked pixel has B next to it
    // (radius 1), the middle one is 2 away from B and C (radius 3: A..D), the
    // last one has C next to it. All read the frame as it was before.
    const uint32_t A = Rgb(0, 0, 0), B = Rgb(40, 10, 3), C = Rgb(81, 20, 9), D = Rgb(120, 200, 50);
    const uint32_t E = Rgb(250, 250, 250), F = Rgb(7, 7, 7);
    const std::vector<uint32_t> row = {A, B, 0x00AAAAAA, 0x7F000000, 0x00AAAAAA, C, D, E, F};
    const std::vector<uint32_t> out = Masked(row, 9, 1, 1, {MakeMask(2, 0, 3, 1)});
    EXPECT_EQ(out[2], B);
    // (0+40+81+120)/4 = 60.25, (10+20+200)/4 = 57.5 rounds up, (3+9+50)/4 = 15.5 rounds up.
    EXPECT_EQ(out[3], Rgb(60, 58, 16));
    EXPECT_EQ(out[4], C);
    EXPECT_EQ(std::vector<uint32_t>(out.begin() + 5, out.end()), std::vector<uint32_t>(row.begin() + 5, row.end()));
}

TEST(BlurMask, ADiagonalSourceCountsByItsTrueDistance) {
    // 5x5, the centre and its four direct neighbours keyed out. The centre's
    // nearest sources are the diagonals (squared distance 2, radius 2), so
    // it averages them and the four pixels two steps straight out; a search
    // that missed the diagonals would take radius 3 and more pixels.
    std::vector<uint32_t> frame(25);
    for (unsigned i = 0; i < 25; ++i) frame[i] = Rgb(i * 10, 0, 0);
    const uint32_t key = Rgb(255, 255, 255);
    for (unsigned i : {7u, 11u, 12u, 13u, 17u}) frame[i] = key;
    const std::vector<uint32_t> out = Masked(frame, 5, 5, 1, {MakeMask(0, 0, 5, 5, {key})});
    EXPECT_EQ(out[12], Rgb(120, 0, 0));  // indices 6 8 16 18 2 10 14 22
    EXPECT_EQ(out[7], Rgb(53, 0, 0));    // radius 1: indices 6 8 2
    EXPECT_EQ(out[0], frame[0]);
}

TEST(BlurMask, AtTheFrameEdgeUsesOnlyPixelsInsideTheFrame) {
    const std::vector<uint32_t> frame = {
        Rgb(99, 99, 99), Rgb(10, 0, 0),  Rgb(50, 50, 50),  //
        Rgb(31, 0, 0),   0x7F000000,     Rgb(200, 0, 0),   //
        Rgb(1, 1, 1),    Rgb(0, 100, 0), Rgb(2, 2, 2),
    };
    // The corner alone: the average of its two opaque direct neighbours.
    EXPECT_EQ(Masked(frame, 3, 3, 1, {MakeMask(0, 0, 1, 1)})[0], Rgb(21, 0, 0));  // 20.5 rounds up

    // The top-left 2x2 block. The corner's nearest sources are 2 away, so it
    // averages everything within radius 3 that lies in the frame and is not
    // masked: the right column and the bottom row. The other three have an
    // opaque neighbour and use radius 1, which finds masked pixels besides.
    const std::vector<uint32_t> out = Masked(frame, 3, 3, 1, {MakeMask(0, 0, 2, 2)});
    EXPECT_EQ(out[0], Rgb(51, 31, 11));  // (253, 153, 53) over 5 pixels, rounded
    EXPECT_EQ(out[1], Rgb(50, 50, 50));
    EXPECT_EQ(out[3], Rgb(1, 1, 1));
    EXPECT_EQ(out[4], Rgb(100, 50, 0));
    EXPECT_EQ(out[2], frame[2]);
}

TEST(BlurMask, WithoutAnyOpaquePixelGivesNoPixel) {
    // Everything masked, or the only other pixels fully transparent: the
    // search covers the frame and gives up instead of growing for ever.
    const std::vector<uint32_t> all = Masked(std::vector<uint32_t>(12, Rgb(5, 5, 5)), 4, 3, 1, {MakeMask(0, 0, 4, 3)});
    EXPECT_EQ(all, std::vector<uint32_t>(12, NoPixel));
    std::vector<uint32_t> clear(20, 0x7F000000);
    clear[7] = Rgb(1, 2, 3);
    const std::vector<uint32_t> out = Masked(clear, 5, 4, 1, {MakeMask(2, 1, 1, 1)});
    EXPECT_EQ(out[7], NoPixel);
}

TEST(BlurMask, YuvAveragesToTheSameColourWithinTruncation) {
    // Left and right sources around one masked pixel; the YUV round trip
    // truncates, so it may land one below the exact mean, never elsewhere.
    const uint32_t L = Rgb(200, 100, 50), R = Rgb(10, 220, 91);
    const std::vector<uint32_t> row = {L, Rgb(0, 0, 0), R};
    const uint32_t rgb = Masked(row, 3, 1, 1, {MakeMask(1, 0, 1, 1)}, false)[1];
    const uint32_t yuv = Masked(row, 3, 1, 1, {MakeMask(1, 0, 1, 1)}, true)[1];
    EXPECT_EQ(rgb, Rgb(105, 160, 71));  // 70.5 rounds up
    const unsigned mean[3] = {105, 160, 70};
    const unsigned got[3] = {RedOf(yuv), GreenOf(yuv), BlueOf(yuv)};
    for (int c = 0; c < 3; ++c) {
        EXPECT_LE(got[c], mean[c] + 1) << "channel " << c;
        EXPECT_GE(got[c] + 1, mean[c]) << "channel " << c;
    }
    EXPECT_EQ(AlphaOf(yuv), 0u);
}

// A texture that repeats every 16 pixels both ways, every cell of a period
// distinct, so only a true repetition matches a window.
std::vector<uint32_t> Texture(unsigned width, unsigned height) {
    std::vector<uint32_t> t(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) t[size_t(y) * width + x] = Rgb((x % 16) * 16, (y % 16) * 16, 0x40);
    return t;
}

TEST(PatternMask, RestoresARepeatingTexture) {
    struct Case {
        const char* what;
        unsigned width, height;
        Mask mask;
    };
    const Case cases[] = {
        {"block in the middle", 64, 64, MakeMask(24, 20, 9, 7)},
        {"full frame height", 64, 48, MakeMask(22, 0, 10, 48)},
        {"full frame width at the bottom", 48, 40, MakeMask(0, 30, 48, 10)},
        // Narrower than the 8-pixel windows: they shrink to the frame width.
        {"frame 6 wide", 6, 64, MakeMask(0, 24, 6, 5)},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> texture = Texture(c.width, c.height);
        EXPECT_EQ(Masked(texture, c.width, c.height, 2, {c.mask}), texture) << c.what;
    }
}

TEST(PatternMask, LeavesPixelsWithoutAnyRepetitionAsTheyAre) {
    // Too small for any period, or with nothing opaque to copy from: the
    // search ends and the pixels keep their masked words.
    const std::vector<uint32_t> tiny = Masked(std::vector<uint32_t>(20, Rgb(1, 2, 3)), 5, 4, 2, {MakeMask(1, 1, 2, 2)});
    for (unsigned i : {6u, 7u, 11u, 12u}) EXPECT_EQ(tiny[i], Rgb(1, 2, 3) | 0xFF000000u) << i;
    EXPECT_EQ(tiny[0], Rgb(1, 2, 3));

    std::vector<uint32_t> sparse(40 * 40, 0x7F000000);
    for (unsigned x = 0; x < 40; ++x) sparse[20 * 40 + x] = Rgb(x, 0, 0);  // one opaque row, no full window
    const std::vector<uint32_t> out = Masked(sparse, 40, 40, 2, {MakeMask(10, 18, 8, 5)});
    for (unsigned y = 18; y < 23; ++y)
        for (unsigned x = 10; x < 18; ++x) EXPECT_FALSE(IsRecordable(out[y * 40 + x])) << x << "," << y;
}

TEST(PatternMask, PeriodicityScoresRunsOfRepetitionButNotFlatStretches) {
    const uint32_t A = 1, B = 2, C = 3;
    struct Case {
        std::vector<uint32_t> line;
        uint64_t expected;
    };
    const Case cases[] = {
        {std::vector<uint32_t>(30, A), 0},  // flat: repeats, but means nothing
        // Period 3 over 12 pixels: one run of 9 through all offsets (3 x 81),
        // and one of 6 at period 6 (6 x 36).
        {{A, B, C, A, B, C, A, B, C, A, B, C}, 459},
        // The run carries over from one starting offset to the next: at
        // period 3 runs of 1 and 1 (3 x 2), at period 6 one of 1 (6 x 1).
        {{A, A, A, A, B, A, A}, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Periodicity(c.line.data(), 0, 1, unsigned(c.line.size())), c.expected);
        // The same line as a column of a 2-wide frame.
        std::vector<uint32_t> column(c.line.size() * 2, 0x00777777);
        for (size_t i = 0; i < c.line.size(); ++i) column[i * 2 + 1] = c.line[i];
        EXPECT_EQ(Periodicity(column.data(), 1, 2, unsigned(c.line.size())), c.expected);
    }
}

TEST(Extrapolate, EqualScoresGoToTheLowestThenRightmostCandidateWhateverTheThreads) {
    // The target's whole window is unknown, so every fully opaque candidate
    // window scores the maximum and only the tie rule decides. A long row
    // gives enough candidates for the search to run on several threads.
    const unsigned width = 1400, height = 24;
    std::vector<uint32_t> frame(size_t(width) * height);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFF);
    const MaskRect rect{8, 8, 1300, 8};
    for (unsigned y = rect.y; y < rect.y + rect.h; ++y)
        for (unsigned x = rect.x; x < rect.x + rect.w; ++x) frame[y * width + x] |= 0xFF000000u;
    // Row candidates are 16 apart from the target column 608 and reach up to
    // the first one at least two periods right of the rectangle: 1344.
    const uint32_t expected = frame[12 * width + 1344];
    const int saved = omp_get_max_threads();
    for (int threads : {1, 2, 3, 8}) {
        omp_set_num_threads(threads);
        EXPECT_EQ(Extrapolate(frame.data(), width, height, rect, 600, 4), expected) << threads << " threads";
    }
    omp_set_num_threads(saved);

    // A square frame: the column candidate lowest in the frame wins.
    const unsigned side = 64;
    std::vector<uint32_t> square(side * side);
    for (size_t i = 0; i < square.size(); ++i) square[i] = static_cast<uint32_t>((i * 40503u) & 0xFFFFFF);
    const MaskRect block{24, 24, 8, 8};
    for (unsigned y = 24; y < 32; ++y)
        for (unsigned x = 24; x < 32; ++x) square[y * side + x] |= 0xFF000000u;
    EXPECT_EQ(Extrapolate(square.data(), side, side, block, 4, 4), square[60 * side + 28]);
}

}  // namespace
