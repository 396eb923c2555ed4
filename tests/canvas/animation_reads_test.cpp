// Reading a canvas as an animation. Pictures read several frames at a time
// are the pictures read one by one. The colour count of an animation taken
// from the change logs is the count of its rendered pictures: the same
// weights, the same colours after every picture (the progress lines), the
// same uncovered flag, on any number of threads.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "palette/count_colors.h"
#include "pixels/playback_count.h"

namespace {

Settings testSettings;

// A small deterministic generator, so that every case is the same on every run.
uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

struct Scene {
    const char* name;
    unsigned frames, width, height;
    int dx, dy;                  // camera motion per frame
    unsigned colours;            // of the world and the sprites
    unsigned holesPerThousand;   // transparent frame pixels (never recorded)
    PixelMethod bg0, bg1;        // --bgmethod0, --bgmethod1
    bool shuffledFrames;         // frames written out of order, some twice
    unsigned pictures;           // counted; 0: one per frame
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

// Frames of a world of few colours seen by a moving camera, with a sprite
// that wanders about, so that pixels change, come back to earlier colours,
// enter late and leave early.
void Fill(Canvas& canvas, const Scene& s) {
    uint32_t state = 12345;
    // Room for the camera's whole path (motions are never negative).
    const unsigned worldW = s.width + s.frames * static_cast<unsigned>(s.dx) + 8;
    const unsigned worldH = s.height + s.frames * static_cast<unsigned>(s.dy) + 8;
    std::vector<uint32_t> world(static_cast<size_t>(worldW) * worldH);
    for (uint32_t& w : world) w = 0x101010u * (Next(state) % s.colours);
    std::vector<uint32_t> frame(static_cast<size_t>(s.width) * s.height);
    std::vector<unsigned> order(s.frames);
    for (unsigned f = 0; f < s.frames; ++f) order[f] = f;
    if (s.shuffledFrames) {
        for (unsigned f = s.frames; f-- > 1;) std::swap(order[f], order[Next(state) % (f + 1)]);
        order.push_back(order[0]);  // one frame written again, with other colours
    }
    for (size_t k = 0; k < order.size(); ++k) {
        const unsigned f = order[k];
        const int cx = 4 + static_cast<int>(f) * s.dx, cy = 4 + static_cast<int>(f) * s.dy;
        const unsigned sx = Next(state) % s.width, sy = Next(state) % s.height;
        for (unsigned y = 0; y < s.height; ++y)
            for (unsigned x = 0; x < s.width; ++x) {
                uint32_t w = world[static_cast<size_t>(cy + static_cast<int>(y)) * worldW + cx + static_cast<int>(x)];
                if (x >= sx && x < sx + 5 && y >= sy && y < sy + 4) w = 0xAA0000u + 0x20u * (f % 3);
                if (k >= s.frames) w ^= 0x000011u;
                if (Next(state) % 1000 < s.holesPerThousand) w = TransparentBlack;
                frame[static_cast<size_t>(y) * s.width + x] = w;
            }
        canvas.PutPixels(frame.data(), Canvas::Origin + cx, Canvas::Origin + cy, s.width, s.height, f);
    }
}

struct Counted {
    ColorHistogram histogram;
    bool uncovered = false;
    std::string messages;
};

class PlaybackCountTest : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        const Scene& s = GetParam();
        testSettings = Settings{};
        testSettings.pixels.PixelMethods = MethodBit(PixelMethod::ChangeLog);
        testSettings.pixels.BgMethod0 = s.bg0;
        testSettings.pixels.BgMethod1 = s.bg1;
        testing::internal::CaptureStderr();
        canvas.Reset();
        Fill(canvas, s);
        testing::internal::GetCapturedStderr();
        // The rectangle reaches beyond every frame on all sides: positions
        // that no frame covered, in blocks and outside any block.
        x = Canvas::Origin - 3;
        y = Canvas::Origin - 2;
        width = s.width + s.frames * static_cast<unsigned>(s.dx) + 300;
        height = s.height + s.frames * static_cast<unsigned>(s.dy) + 9;
        pictures = s.pictures ? s.pictures : s.frames;
    }
    void TearDown() override { testSettings = Settings{}; }

    Counted Rendered() const {
        Counted c;
        const PictureRenderer render = [&](unsigned frame) {
            return canvas.GetPicture(PixelMethod::ChangeLog, frame, x, y, width, height);
        };
        testing::internal::CaptureStderr();
        c.histogram = CountColors({}, pictures, render, nullptr, &c.uncovered);
        c.messages = testing::internal::GetCapturedStderr();
        return c;
    }
    Counted FromLogs(bool* told = nullptr) const {
        Counted c;
        const PictureCounter counter = [&] {
            PlaybackCount count;
            const bool ok = canvas.CountPlayback(PixelMethod::ChangeLog, pictures, x, y, width, height, count);
            if (told) *told = ok;
            PictureCounts counts;
            counts.uncovered = count.uncovered();
            for (const PlaybackCount::Colour& k : count.Colours())
                counts.colours.push_back({k.word, k.firstPicture, k.weight});
            return counts;
        };
        testing::internal::CaptureStderr();
        c.histogram = CountColors({}, pictures, counter, &c.uncovered);
        c.messages = testing::internal::GetCapturedStderr();
        return c;
    }

    Canvas canvas{testSettings.pixels};
    int x = 0, y = 0;
    unsigned width = 0, height = 0, pictures = 0;
};

TEST_P(PlaybackCountTest, PicturesReadTogetherAreThePicturesReadOneByOne) {
    std::vector<std::vector<uint32_t>> single;
    for (unsigned f = 0; f < pictures; ++f)
        single.push_back(canvas.GetPicture(PixelMethod::ChangeLog, f, x, y, width, height));
    // Batches of several sizes, one after another as an animation is
    // written, then once more from the start: the playback cursors carry on
    // from batch to batch and start over when the frames go back.
    for (unsigned batch : {1u, 3u, 7u}) {
        for (unsigned first = 0; first < pictures; first += batch) {
            const unsigned count = std::min(batch, pictures - first);
            const auto together = canvas.GetPictures(PixelMethod::ChangeLog, first, count, x, y, width, height);
            ASSERT_EQ(together.size(), count);
            for (unsigned k = 0; k < count; ++k)
                ASSERT_EQ(together[k], single[first + k]) << "batch " << batch << ", frame " << first + k;
        }
    }
}

TEST_P(PlaybackCountTest, LogsGiveTheCountOfTheRenderedPictures) {
    const Counted rendered = Rendered();
    ASSERT_GT(rendered.histogram.size(), 3u);  // the scene has something to count
    const int threads = omp_get_max_threads();
    for (int team : {1, 4, threads}) {
        omp_set_num_threads(team);
        bool told = false;
        const Counted logs = FromLogs(&told);
        EXPECT_TRUE(told);
        EXPECT_EQ(logs.histogram, rendered.histogram) << team << " threads";
        EXPECT_EQ(logs.uncovered, rendered.uncovered) << team << " threads";
        EXPECT_EQ(logs.messages, rendered.messages) << team << " threads";
    }
    omp_set_num_threads(threads);
}

constexpr PixelMethod M = PixelMethod::MostUsed, F = PixelMethod::First, L = PixelMethod::Last,
                      E = PixelMethod::LeastUsed, A = PixelMethod::Average;

INSTANTIATE_TEST_SUITE_P(
    Scenes, PlaybackCountTest,
    ::testing::Values(
        // name, frames, width, height, dx, dy, colours, holes, bg0, bg1, shuffled, pictures
        Scene{"still", 12, 40, 30, 0, 0, 3, 0, M, M, false, 0},
        Scene{"panning", 30, 48, 32, 3, 1, 4, 0, M, M, false, 0},
        Scene{"backgrounds", 30, 48, 32, 2, 2, 5, 0, F, L, false, 0},
        Scene{"least-and-average", 25, 40, 30, 4, 0, 3, 0, E, A, false, 0},
        Scene{"holes", 30, 48, 32, 3, 1, 4, 120, F, M, false, 0},
        Scene{"out-of-order", 24, 40, 30, 2, 1, 3, 50, M, L, true, 0},
        Scene{"fewer-pictures", 30, 48, 32, 3, 1, 4, 20, F, L, false, 11},
        Scene{"across-blocks", 20, 200, 120, 9, 6, 6, 5, L, F, false, 0}),
    [](const ::testing::TestParamInfo<Scene>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

// With motion blur a picture averages earlier frames: not a colour any log
// entry holds, so the logs cannot tell the count.
TEST(PlaybackCountable, OnlyChangeLogWithoutBlur) {
    PixelSettings settings;
    EXPECT_TRUE(PlaybackCountable(PixelMethod::ChangeLog, settings));
    EXPECT_FALSE(PlaybackCountable(PixelMethod::LoopingLog, settings));
    EXPECT_FALSE(PlaybackCountable(PixelMethod::LoopingAvg, settings));
    settings.MotionBlurLength = 2;
    EXPECT_FALSE(PlaybackCountable(PixelMethod::ChangeLog, settings));

    Settings s;
    s.pixels.PixelMethods = MethodBit(PixelMethod::ChangeLog);
    s.pixels.MotionBlurLength = 2;
    Canvas canvas{s.pixels};
    testing::internal::CaptureStderr();
    const std::vector<uint32_t> frame(16 * 16, 0x123456u);
    canvas.PutPixels(frame.data(), Canvas::Origin, Canvas::Origin, 16, 16, 0);
    testing::internal::GetCapturedStderr();
    PlaybackCount count;
    EXPECT_FALSE(canvas.CountPlayback(PixelMethod::ChangeLog, 1, Canvas::Origin, Canvas::Origin, 16, 16, count));
    EXPECT_FALSE(canvas.CountsPlayback(PixelMethod::ChangeLog));
}

// The exporter asks the canvas before it counts: only blocks that keep logs
// for plain playback say yes, and then the count succeeds.
TEST(PlaybackCountable, CanvasSaysSoBeforeCounting) {
    struct Case {
        uint32_t methods;
        PixelMethod asked;
        bool counts;
    };
    const Case cases[] = {
        {MethodBit(PixelMethod::ChangeLog), PixelMethod::ChangeLog, true},
        {MethodBit(PixelMethod::ChangeLog), PixelMethod::LoopingLog, false},
        {MethodBit(PixelMethod::MostUsed), PixelMethod::ChangeLog, false},
    };
    for (const Case& c : cases) {
        Settings s;
        s.pixels.PixelMethods = c.methods;
        Canvas canvas{s.pixels};
        testing::internal::CaptureStderr();
        const std::vector<uint32_t> frame(16 * 16, 0x123456u);
        canvas.PutPixels(frame.data(), Canvas::Origin, Canvas::Origin, 16, 16, 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(canvas.CountsPlayback(c.asked), c.counts) << c.methods;
        PlaybackCount count;
        EXPECT_EQ(canvas.CountPlayback(c.asked, 1, Canvas::Origin, Canvas::Origin, 16, 16, count), c.counts)
            << c.methods;
    }
}

}  // namespace
