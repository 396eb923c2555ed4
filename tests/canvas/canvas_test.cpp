#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include <omp.h>

#include "canvas/canvas.h"
#include "core/pixel_method.h"
#include "core/pixel_word.h"
#include "core/settings.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        testSettings = Settings{};
        testSettings.pixels.PixelMethods = MethodBit(PixelMethod::Last);
        testSettings.pixels.BgMethod = testSettings.pixels.BgMethod0 = testSettings.pixels.BgMethod1 = PixelMethod::Last;
        testing::internal::CaptureStderr();
        canvas.Reset();
        resetMessage = testing::internal::GetCapturedStderr();
    }
    void TearDown() override { testSettings = Settings{}; }

    // Places a frame and returns its position line.
    std::string Place(const std::vector<uint32_t>& frame, unsigned w, unsigned h, Motion m) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        canvas.PlaceFrame(frame.data(), w, h, m);
        canvas.FinishFrame();
        lastStderr = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }

    Canvas canvas{testSettings.pixels};
    std::string resetMessage, lastStderr;
};

std::vector<uint32_t> Numbered(unsigned n, uint32_t base) {
    std::vector<uint32_t> v(n);
    for (unsigned i = 0; i < n; ++i) v[i] = base + i;
    return v;
}

TEST_F(CanvasTest, PositionLinesAreRelativeToTheTopLeftOfAllFrames) {
    EXPECT_EQ(resetMessage, " Resetting\n");
    const auto f = Numbered(20 * 4, 0x100);
    EXPECT_EQ(Place(f, 20, 4, {7, 9}), "/*    0*/ 0,0,\n");  // the first frame sits at 0,0 whatever its motion
    EXPECT_EQ(lastStderr, "[frame    0] Motion(7,9), Origo(1073741824,1073741824)\n");
    EXPECT_EQ(Place(f, 20, 4, {3, 1}), "/*    1*/ 3,1,\n");
    // Up and to the left of everything: the corner moves, later lines follow it.
    EXPECT_EQ(Place(f, 20, 4, {-10, -5}), "/*    2*/ 0,0,\n");
    EXPECT_EQ(Place(f, 20, 4, {4, 4}), "/*    3*/ 4,4,\n");
    const auto& b = canvas.bounds();
    EXPECT_EQ(b.xmax - b.xmin, 30);  // frames span x 0..30 relative to the third frame
    EXPECT_EQ(b.ymax - b.ymin, 9);
    EXPECT_EQ(canvas.frameCounter(), 4u);
}

TEST_F(CanvasTest, FrameAcrossABlockBoundaryIsSplitBetweenBlocks) {
    // Move origo so the frame starts at canvas x with x mod 256 = 250.
    const int dx = 250 - (Canvas::Origin & 0xFF);
    const auto f = Numbered(20 * 3, 0x1000);
    Place(f, 20, 3, {dx, 0});
    const auto& rows = canvas.blocks();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows.begin()->second.size(), 2u);  // two blocks side by side
    const int x0 = Canvas::Origin + dx;
    auto picture = canvas.GetPicture(PixelMethod::Last, 0, x0 - 2, Canvas::Origin, 24, 3);
    for (unsigned y = 0; y < 3; ++y) {
        EXPECT_EQ(picture[y * 24 + 0], NoPixel);
        EXPECT_EQ(picture[y * 24 + 1], NoPixel);
        for (unsigned x = 0; x < 20; ++x) EXPECT_EQ(picture[y * 24 + 2 + x], f[y * 20 + x]) << x << "," << y;
        EXPECT_EQ(picture[y * 24 + 22], NoPixel);
    }
}

TEST_F(CanvasTest, RectanglesReadBackExactlyAcrossBlockEdgesAndBelowZero) {
    // The rectangles do not touch one another; reading a window one pixel
    // larger on every side must give the frame inside and NoPixel around it.
    struct Case { int x, y; unsigned w, h; };
    const Case cases[] = {
        {250, 0, 20, 3},          // 6 columns in one block, 14 in the next
        {256 * 10, 256 * 10 + 255, 256, 2},  // exactly one block wide, across a row edge
        {-1, -1, 2, 2},           // one pixel in each of four blocks around the origin
        {-256, 5, 256, 1},        // exactly block -1
        {-769, -300, 3, 600},     // from block -4 into block -3, across three block rows
        {-1000, 700, 1, 1},
    };
    uint32_t base = 0x10000;
    for (const auto& c : cases) {
        const auto f = Numbered(c.w * c.h, base);
        base += 0x10000;
        canvas.PutPixels(f.data(), c.x, c.y, c.w, c.h, 0);
        const unsigned W = c.w + 2, H = c.h + 2;
        const auto picture = canvas.GetPicture(PixelMethod::Last, 0, c.x - 1, c.y - 1, W, H);
        unsigned wrong = 0;
        for (unsigned y = 0; y < H; ++y)
            for (unsigned x = 0; x < W; ++x) {
                const bool inside = x >= 1 && x <= c.w && y >= 1 && y <= c.h;
                const uint32_t want = inside ? f[(y - 1) * c.w + (x - 1)] : NoPixel;
                if (picture[y * W + x] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

// What a reader that last looked at a block with a given stamp must read
// again: the writes after it, clipped to the area asked about; a Reset
// changes everything, whatever area is asked about.
TEST_F(CanvasTest, ChangedSinceBoundsTheWritesAfterAStamp) {
    const int o = Canvas::Origin;
    const Canvas::Area block{o, o, o + 256LL, o + 256LL};
    auto stampAt = [&](int x, int y) { return canvas.blocks().at(y >> 8).at(x >> 8).stamp; };
    auto put = [&](int x, int y, unsigned w, unsigned h) {
        const auto pixels = Numbered(w * h, 1);
        canvas.PutPixels(pixels.data(), x, y, w, h, 0);
    };
    put(o + 10, o + 20, 30, 40);
    const uint64_t first = stampAt(o, o);
    put(o + 200, o + 250, 100, 10);  // into this block and three others
    put(o + 5000, o + 5000, 8, 8);   // elsewhere
    const struct {
        uint64_t stamp;
        Canvas::Area within, expected;
    } cases[] = {
        {first, block, {o + 200, o + 250, o + 256LL, o + 256LL}},
        {first - 1, block, {o + 10, o + 20, o + 256LL, o + 256LL}},
        {first, {o + 256LL, o + 256LL, o + 512LL, o + 512LL}, {o + 256LL, o + 256LL, o + 300LL, o + 260LL}},
        {first + 1, block, {}},  // the write elsewhere leaves the block alone
        {stampAt(o + 5000, o + 5000), {o + 5000LL, o + 5000LL, o + 5008LL, o + 5008LL}, {}},
    };
    for (const auto& c : cases) {
        const Canvas::Area a = canvas.ChangedSince(c.stamp, c.within);
        EXPECT_EQ(a.Empty(), c.expected.Empty()) << c.stamp;
        if (a.Empty() || c.expected.Empty()) continue;
        EXPECT_EQ(a.x0, c.expected.x0) << c.stamp;
        EXPECT_EQ(a.y0, c.expected.y0) << c.stamp;
        EXPECT_EQ(a.x1, c.expected.x1) << c.stamp;
        EXPECT_EQ(a.y1, c.expected.y1) << c.stamp;
    }
    const uint64_t last = stampAt(o + 5000, o + 5000);
    testing::internal::CaptureStderr();
    canvas.Reset();
    testing::internal::GetCapturedStderr();
    const Canvas::Area all = canvas.ChangedSince(last, {0, 0, 16, 16});
    EXPECT_EQ(all.x0, 0);
    EXPECT_EQ(all.y0, 0);
    EXPECT_EQ(all.x1, 16);
    EXPECT_EQ(all.y1, 16);
}

// A long run does not keep every write: a reader whose last look is older
// than the record is told that all it asks about may have changed, while a
// recent look is still answered exactly.
TEST_F(CanvasTest, ChangedSinceAfterManyWritesIsConservativeForOldLooks) {
    const int o = Canvas::Origin;
    const Canvas::Area block{o, o, o + 256LL, o + 256LL};
    const auto pixels = Numbered(4 * 4, 1);
    canvas.PutPixels(pixels.data(), o + 10, o + 10, 4, 4, 0);
    const uint64_t early = canvas.blocks().at(o >> 8).at(o >> 8).stamp;
    // Far more writes elsewhere than any record of recent writes keeps.
    for (int i = 0; i < 5000; ++i) canvas.PutPixels(pixels.data(), o + 5000 + (i % 7), o + 5000, 4, 4, 0);
    canvas.PutPixels(pixels.data(), o + 100, o + 120, 4, 4, 0);
    const uint64_t recent = canvas.blocks().at(o >> 8).at(o >> 8).stamp;
    canvas.PutPixels(pixels.data(), o + 30, o + 40, 4, 4, 0);

    const Canvas::Area old = canvas.ChangedSince(early, block);
    EXPECT_LE(old.x0, o + 30);
    EXPECT_LE(old.y0, o + 40);
    EXPECT_GE(old.x1, o + 104LL);
    EXPECT_GE(old.y1, o + 124LL);
    const Canvas::Area near = canvas.ChangedSince(recent, block);
    EXPECT_EQ(near.x0, o + 30);
    EXPECT_EQ(near.y0, o + 40);
    EXPECT_EQ(near.x1, o + 34LL);
    EXPECT_EQ(near.y1, o + 44LL);
    EXPECT_TRUE(canvas.ChangedSince(canvas.blocks().at(o >> 8).at(o >> 8).stamp, block).Empty());
}

TEST_F(CanvasTest, EmptyAreasAndTransparentFramesGiveNoPixel) {
    auto far = canvas.GetPicture(PixelMethod::Last, 0, 100, 100, 8, 8);
    for (uint32_t w : far) EXPECT_EQ(w, NoPixel);
    // A fully transparent frame still extends the bounds and creates blocks.
    std::vector<uint32_t> clear(16, TransparentBlack);
    clear[5] = 0xFF123456u;  // masked
    Place(clear, 4, 4, {0, 0});
    EXPECT_EQ(canvas.bounds().xmax - canvas.bounds().xmin, 4);
    EXPECT_EQ(canvas.blocks().size(), 1u);
    for (uint32_t w : canvas.GetPicture(PixelMethod::Last, 0, Canvas::Origin, Canvas::Origin, 4, 4)) EXPECT_EQ(w, NoPixel);
}

// Frames large enough for the team, over several blocks, with colours that
// make histograms and logs grow at different frames in different pixels:
// every method must read the same whether one thread placed them or many.
TEST(CanvasPlacing, PicturesDoNotDependOnTheNumberOfThreads) {
    constexpr unsigned W = 300, H = 200, Frames = 12;
    std::vector<std::vector<uint32_t>> frames(Frames, std::vector<uint32_t>(W * H));
    for (unsigned f = 0; f < Frames; ++f)
        for (unsigned i = 0; i < W * H; ++i)
            frames[f][i] = (i * 7 + f) % 97 == 0 ? 0xFF000000u : 0x00030507u * ((i * (f % 3 + 1) + f) % (2 + i % 9));
    const Motion motions[Frames] = {{0, 0},  {37, 0},  {0, 61},   {-90, 5}, {3, -140}, {250, 20},
                                    {-7, 7}, {0, 256}, {-256, 0}, {1, 1},   {-300, -3}, {60, 90}};
    struct Run { unsigned methods; PixelMethod read[3]; };
    const Run runs[] = {
        {MethodBit(PixelMethod::MostUsed), {PixelMethod::MostUsed, PixelMethod::LeastUsed, PixelMethod::Average}},          // histograms, written in two steps
        {MethodBit(PixelMethod::ChangeLog) | MethodBit(PixelMethod::MostUsed), {PixelMethod::ChangeLog, PixelMethod::MostUsed, PixelMethod::Last}},  // change logs, a block per thread
    };
    const int threads = omp_get_max_threads();
    for (const Run& run : runs) {
        Settings settings;
        settings.pixels.PixelMethods = run.methods;
        std::vector<uint32_t> pictures[2];
        for (int pass = 0; pass < 2; ++pass) {
            omp_set_num_threads(pass == 0 ? 1 : std::max(threads, 4));
            Canvas canvas(settings.pixels);
            testing::internal::CaptureStderr();
            canvas.Reset();
            for (unsigned f = 0; f < Frames; ++f) {
                canvas.PlaceFrame(frames[f].data(), W, H, motions[f]);
                testing::internal::CaptureStdout();
                canvas.FinishFrame();
                testing::internal::GetCapturedStdout();
            }
            testing::internal::GetCapturedStderr();
            const auto& b = canvas.bounds();
            for (PixelMethod method : run.read)
                for (unsigned at : {0u, Frames / 2, Frames - 1}) {
                    const auto picture = canvas.GetPicture(method, at, b.xmin, b.ymin, b.xmax - b.xmin, b.ymax - b.ymin);
                    pictures[pass].insert(pictures[pass].end(), picture.begin(), picture.end());
                }
        }
        omp_set_num_threads(threads);
        EXPECT_EQ(pictures[0], pictures[1]) << run.methods;
    }
}

}  // namespace

namespace {

TEST(CanvasRange, AFrameFitsWhileEveryPositionAndDistanceFitsAnInt) {
    PixelSettings pixels;
    pixels.PixelMethods = MethodBit(PixelMethod::Last);
    Canvas canvas(pixels);
    testing::internal::CaptureStderr();
    canvas.Reset();
    const int reach = Canvas::ReachFromFirstFrame;
    struct Case {
        Motion motion;
        unsigned width, height;
        bool fits;
    };
    const Case cases[] = {
        {{0, 0}, 4, 3, true},
        {{-reach, -reach}, 4, 3, true},
        {{-reach - 1, 0}, 4, 3, false},
        {{0, -reach - 1}, 4, 3, false},
        {{reach - 5, 0}, 4, 3, true},  // its right edge at INT_MAX
        {{reach - 4, 0}, 4, 3, false},
        {{0, reach - 4}, 4, 3, true},
        {{0, reach - 3}, 4, 3, false},
        {{INT_MAX, INT_MAX}, 4, 3, false},
        {{INT_MIN, INT_MIN}, 4, 3, false},
        {{0, 0}, 1u << 31, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canvas.FrameFits(c.motion, c.width, c.height), c.fits)
            << c.motion.dx << "," << c.motion.dy << " " << c.width << "x" << c.height;
    // The room left moves with the frames placed.
    const std::vector<uint32_t> frame(12, 0x00123456u);
    canvas.PlaceFrame(frame.data(), 4, 3, Motion{-reach, 0});
    canvas.FinishFrame();
    EXPECT_TRUE(canvas.FrameFits(Motion{INT_MAX - 4, 0}, 4, 3));
    EXPECT_FALSE(canvas.FrameFits(Motion{-1, 0}, 4, 3));
    testing::internal::GetCapturedStderr();
}

}  // namespace
