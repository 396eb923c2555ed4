// The block classes: rectangle reads and writes, words that must not be
// stored, first/last order, and copies of blocks through their handle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/pixel_word.h"
#include "core/settings.h"
#include "pixels/and.h"
#include "pixels/array256.h"
#include "pixels/first_last.h"
#include "pixels/implementations.h"
#include "pixels/most_used.h"
#include "pixels/pixel_methods.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

class BlockTest : public ::testing::Test {
protected:
    void SetUp() override { testSettings = Settings{}; }
    void TearDown() override { testSettings = Settings{}; }
};

using FirstLast = Array256x256of<And<FirstPixel, LastPixel>>;

TEST_F(BlockTest, NewBlockAnswersNoPixelEverywhere) {
    auto block = std::make_unique<FirstLast>(testSettings.pixels);
    std::vector<uint32_t> out(BlockPixels, 0);
    for (PixelMethod method : {PixelMethod::First, PixelMethod::Last}) {
        block->GetRect(method, 0, out.data(), BlockSide, 0, 0, BlockSide, BlockSide);
        for (uint32_t w : out) ASSERT_EQ(w, NoPixel);
    }
}

TEST_F(BlockTest, PutRectSkipsWordsThatCarryNoData) {
    struct Case {
        uint32_t word;
        bool stored;
    };
    const Case cases[] = {
        {0x7F000000u, false}, {0xFF123456u, false}, {0x7FFFFFFFu, false}, {0x80000000u, false},
        {0x7EFFFFFFu, true},  {0x00000000u, true},  {0x12345678u, true},
    };
    for (const Case& c : cases) {
        auto block = std::make_unique<FirstLast>(testSettings.pixels);
        uint32_t before = 0x00ABCDEFu;
        block->PutRect(0, &before, 1, 7, 9, 1, 1);
        block->PutRect(1, &c.word, 1, 7, 9, 1, 1);
        EXPECT_EQ(block->GetPixel(PixelMethod::Last, 9 * 256 + 7, 0), c.stored ? c.word : before) << std::hex << c.word;
        EXPECT_EQ(block->GetPixel(PixelMethod::First, 9 * 256 + 7, 0), before);
    }
}

TEST_F(BlockTest, FirstAndLastFollowTheOrderOfPuts) {
    auto block = std::make_unique<FirstLast>(testSettings.pixels);
    // Frame numbers deliberately out of order: only the call order counts.
    const uint32_t colours[] = {0x111111, 0x222222, 0x333333};
    const unsigned frames[] = {9, 2, 5};
    for (int i = 0; i < 3; ++i) block->PutPixel(42, colours[i], frames[i]);
    EXPECT_EQ(block->GetPixel(PixelMethod::First, 42, 0), 0x111111u);
    EXPECT_EQ(block->GetPixel(PixelMethod::Last, 42, 0), 0x333333u);
    // A method the type does not keep is answered by the first colour.
    EXPECT_EQ(block->GetPixel(PixelMethod::MostUsed, 42, 0), 0x111111u);
}

TEST_F(BlockTest, AnInputWordEqualToNoPixelReadsAsNoColour) {
    auto block = std::make_unique<FirstLast>(testSettings.pixels);
    block->PutPixel(0, NoPixel, 0);
    EXPECT_EQ(block->GetPixel(PixelMethod::First, 0, 0), NoPixel);
    block->PutPixel(0, 0x00C0FFEEu, 1);
    EXPECT_EQ(block->GetPixel(PixelMethod::First, 0, 0), 0x00C0FFEEu);
}

TEST_F(BlockTest, RectanglesHonourStrideAndPosition) {
    auto block = std::make_unique<FirstLast>(testSettings.pixels);
    // A 3x2 patch at (250, 254) read from a source with stride 5.
    std::vector<uint32_t> in = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE};
    block->PutRect(0, in.data(), 5, 250, 254, 3, 2);
    EXPECT_EQ(block->GetPixel(PixelMethod::First, 254 * 256 + 250, 0), 1u);
    EXPECT_EQ(block->GetPixel(PixelMethod::First, 255 * 256 + 252, 0), 6u);
    EXPECT_EQ(block->GetPixel(PixelMethod::First, 254 * 256 + 253, 0), NoPixel);

    const uint32_t guard = 0xDEADBEEFu;
    std::vector<uint32_t> out(2 * 4, guard);
    block->GetRect(PixelMethod::First, 0, out.data(), 4, 250, 254, 3, 2);
    EXPECT_EQ(out, (std::vector<uint32_t>{1, 2, 3, guard, 4, 5, 6, guard}));

    std::vector<uint32_t> untouched(4, guard);
    block->GetRect(PixelMethod::First, 0, untouched.data(), 4, 0, 0, 0, 1);
    block->GetRect(PixelMethod::First, 0, untouched.data(), 4, 0, 0, 4, 0);
    block->GetBackgroundRect(untouched.data(), 4, 0, 0, 0, 1);
    EXPECT_EQ(untouched, std::vector<uint32_t>(4, guard));
}

TEST_F(BlockTest, BackgroundBlockIsRowMajorUnderTheBackgroundMethod) {
    testSettings.pixels.BgMethod = PixelMethod::Last;
    auto block = std::make_unique<FirstLast>(testSettings.pixels);
    std::vector<uint32_t> in(BlockPixels), in2(BlockPixels);
    for (unsigned i = 0; i < BlockPixels; ++i) {
        in[i] = i;
        in2[i] = i + 0x100000u;
    }
    block->PutRect(0, in.data(), BlockSide, 0, 0, BlockSide, BlockSide);
    block->PutRect(1, in2.data(), BlockSide, 0, 0, BlockSide, BlockSide);
    std::vector<uint32_t> out(BlockPixels);
    block->GetBackgroundBlock(out.data(), BlockSide);
    EXPECT_EQ(out, in2);
    testSettings.pixels.BgMethod = PixelMethod::First;
    block->GetBackgroundBlock(out.data(), BlockSide);
    EXPECT_EQ(out, in);
}

// Every storage class writes and reads rectangles in its own loop; those
// must agree with the single-pixel calls, for every method the class
// answers, across block edges, with words that carry no data, and with an
// animation read out between two writes (its kept backgrounds must go).
TEST_F(BlockTest, RectanglesAgreeWithSinglePixelsInEveryStorageClass) {
    constexpr unsigned X = 251, Y = 253, W = 5, H = 3, Stride = 7, Frames = 9;
    // Few colours, so histograms and logs see repeats as well as new
    // colours; every seventh word is masked or transparent.
    auto word = [](unsigned f, unsigned i) -> uint32_t {
        const unsigned n = f * 31 + i * 17;
        if (n % 7 == 3) return n % 2 ? 0xFF123456u : 0x7F000000u;
        return 0x00102030u * ((f * i + f / 3 + i) % 5);
    };
    for (const PixelImplementation& impl : AllPixelImplementations()) {
        std::unique_ptr<Array256x256of_Base> byRect(impl.Create(testSettings.pixels));
        std::unique_ptr<Array256x256of_Base> byPixel(impl.Create(testSettings.pixels));
        std::vector<uint32_t> in(H * Stride, 0x00EEEEEEu), out(H * Stride);
        for (unsigned f = 0; f < Frames; ++f) {
            for (unsigned r = 0; r < H; ++r)
                for (unsigned c = 0; c < W; ++c) {
                    const uint32_t w = word(f, r * W + c);
                    in[r * Stride + c] = w;
                    if (IsRecordable(w)) byPixel->PutPixel((Y + r) * BlockSide + X + c, w, f);
                }
            byRect->PutRect(f, in.data(), Stride, X, Y, W, H);
            for (PixelMethod method : AllPixelMethods) {
                if (!(impl.Provided & MethodBit(method))) continue;
                byRect->PrepareRead(method);
                for (unsigned at : {0u, f / 2, f}) {
                    byRect->GetRect(method, at, out.data(), Stride, X, Y, W, H);
                    for (unsigned r = 0; r < H; ++r)
                        for (unsigned c = 0; c < W; ++c)
                            ASSERT_EQ(out[r * Stride + c], byPixel->GetPixel(method, (Y + r) * BlockSide + X + c, at))
                                << impl.Name() << " method " << PixelMethodName(method) << " frame " << f << " at " << at << " pixel "
                                << c << "," << r;
                }
                testSettings.pixels.BgMethod = method;
                byRect->GetBackgroundRect(out.data(), Stride, X, Y, W, H);
                for (unsigned r = 0; r < H; ++r)
                    for (unsigned c = 0; c < W; ++c)
                        ASSERT_EQ(out[r * Stride + c], byPixel->GetPixel(method, (Y + r) * BlockSide + X + c, 0))
                            << impl.Name() << " background " << PixelMethodName(method) << " frame " << f;
                // Scattered pixels, listed out of order: each lands where the
                // rectangle read puts it, and every other word stays as it was.
                std::vector<uint16_t> listed;
                for (unsigned k = W * H; k-- > 0;)
                    if (k % 3 != 1) listed.push_back(static_cast<uint16_t>((Y + k / W) * BlockSide + X + k % W));
                std::vector<uint32_t> scattered(H * Stride, 0x00ABCDEFu);
                const ptrdiff_t origin = -static_cast<ptrdiff_t>(Y * Stride + X);
                byRect->GetBackgroundAt(scattered.data(), origin, Stride, listed.data(), listed.size());
                for (unsigned k = 0; k < W * H; ++k) {
                    const unsigned r = k / W, c = k % W;
                    const uint32_t expected = k % 3 != 1 ? byPixel->GetPixel(method, (Y + r) * BlockSide + X + c, 0)
                                                         : 0x00ABCDEFu;
                    ASSERT_EQ(scattered[r * Stride + c], expected)
                        << impl.Name() << " scattered background " << PixelMethodName(method) << " frame " << f << " pixel " << k;
                }
            }
        }
    }
}

// Placing a frame on several threads writes the strips of a block in any
// order, then the pixels whose lists must grow in row order: the block must
// end as after one plain rectangle write, its list layout included, so
// that nothing can depend on the number of threads.
TEST_F(BlockTest, TwoStepWritesEndAsOneRectangleWrite) {
    constexpr unsigned X = 200, Y = 100, W = 40, H = 9, StripRows = 2, Frames = 40;
    auto word = [](unsigned f, unsigned i) -> uint32_t {
        if ((f * 7 + i) % 11 == 5) return 0xFF000000u | i;  // masked
        // New colours at different times in different pixels, and repeats.
        return 0x00010203u * ((f * (i % 5 + 1) + i) % (3 + i % 13));
    };
    unsigned twoStepClasses = 0;
    for (const PixelImplementation& impl : AllPixelImplementations()) {
        std::unique_ptr<Array256x256of_Base> plain(impl.Create(testSettings.pixels));
        std::unique_ptr<Array256x256of_Base> twoStep(impl.Create(testSettings.pixels));
        if (!twoStep->PutsRowsSideBySide()) continue;
        ++twoStepClasses;
        std::vector<uint32_t> in(W * H);
        std::vector<std::vector<uint16_t>> later((H + StripRows - 1) / StripRows);
        for (unsigned f = 0; f < Frames; ++f) {
            for (unsigned i = 0; i < W * H; ++i) in[i] = word(f, i);
            plain->PutRect(f, in.data(), W, X, Y, W, H);
            for (unsigned s = later.size(); s-- > 0;) {
                const unsigned first = s * StripRows;
                later[s].clear();
                twoStep->PutRectInPlace(f, in.data() + first * W, W, X, Y + first, W, std::min(StripRows, H - first),
                                        later[s]);
            }
            for (const auto& indices : later) twoStep->PutLater(f, in.data(), W, X, Y, indices.data(), indices.size());
        }
        std::vector<uint32_t> a(W * H), b(W * H);
        for (PixelMethod method : AllPixelMethods) {
            if (!(impl.Provided & MethodBit(method))) continue;
            plain->GetRect(method, Frames - 1, a.data(), W, X, Y, W, H);
            twoStep->GetRect(method, Frames - 1, b.data(), W, X, Y, W, H);
            EXPECT_EQ(a, b) << impl.Name() << " method " << PixelMethodName(method);
        }
    }
    EXPECT_GE(twoStepClasses, 31u);  // every class, the change log too

    // The histogram lists sit at the same places of the pool.
    auto plain = std::make_unique<Array256x256of<MostUsedPixel>>(testSettings.pixels);
    auto twoStep = std::make_unique<Array256x256of<MostUsedPixel>>(testSettings.pixels);
    std::vector<uint32_t> in(W * H);
    std::vector<uint16_t> later;
    size_t grown = 0;
    for (unsigned f = 0; f < Frames; ++f) {
        for (unsigned i = 0; i < W * H; ++i) in[i] = word(f, i);
        plain->PutRect(f, in.data(), W, X, Y, W, H);
        later.clear();
        twoStep->PutRectInPlace(f, in.data(), W, X, Y, W, H, later);
        grown += later.size();
        twoStep->PutLater(f, in.data(), W, X, Y, later.data(), later.size());
    }
    EXPECT_GT(grown, size_t(W * H));  // lists grew on later frames too
    EXPECT_EQ(plain->pool().ReservedBytes(), twoStep->pool().ReservedBytes());
    for (unsigned i = 0; i < BlockPixels; ++i) {
        const MostUsedPixel &p = plain->pixel(i), &q = twoStep->pixel(i);
        ASSERT_TRUE(p.offset == q.offset && p.length == q.length && p.leader == q.leader) << i;
    }
}

// Handles: copies are deep, assignment from null empties, lists survive.
TEST_F(BlockTest, HandleCopiesAreIndependentDeepCopies) {
    ASSERT_STREQ(PixelImplementationFor(testSettings.pixels).Name(), "MostUsed");
    PixelBlockPtr original;
    EXPECT_FALSE(original);
    original.EnsureCreated(testSettings.pixels);
    ASSERT_TRUE(original);
    Array256x256of_Base* made = original.get();
    original.EnsureCreated(testSettings.pixels);
    EXPECT_EQ(original.get(), made);

    for (unsigned i = 0; i < 200; ++i) original->PutPixel(i % 7, 0x010000u * (i % 5), i);
    PixelBlockPtr copy(original);
    ASSERT_NE(copy.get(), original.get());
    for (unsigned p = 0; p < 7; ++p)
        for (PixelMethod method : {PixelMethod::MostUsed, PixelMethod::LeastUsed, PixelMethod::Average})
            EXPECT_EQ(copy->GetPixel(method, p, 0), original->GetPixel(method, p, 0));

    // Writing into the copy leaves the original alone (no shared list).
    for (int i = 0; i < 100; ++i) copy->PutPixel(0, 0x00FFFFFFu, 0);
    EXPECT_EQ(copy->GetPixel(PixelMethod::MostUsed, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(original->GetPixel(PixelMethod::MostUsed, 0, 0), 0u);

    PixelBlockPtr assigned;
    assigned = original;  // null target: a clone
    EXPECT_EQ(assigned->GetPixel(PixelMethod::MostUsed, 0, 0), 0u);
    assigned = copy;      // existing target: element-wise assignment
    EXPECT_EQ(assigned->GetPixel(PixelMethod::MostUsed, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(assigned->GetPixel(PixelMethod::LeastUsed, 3, 0), original->GetPixel(PixelMethod::LeastUsed, 3, 0));
    assigned = PixelBlockPtr();
    EXPECT_FALSE(assigned);
    PixelBlockPtr nullCopy(assigned);
    EXPECT_FALSE(nullCopy);
}

}  // namespace
