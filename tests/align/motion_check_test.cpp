#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "align/motion_check.h"
#include "align/motion_decision.h"
#include "canvas/canvas.h"
#include "core/settings.h"
#include "tests/align/lossy_fixtures.h"
#include "tests/align/plain_detail.h"
#include "tests/align/world.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

using aligntest::View;

// The checks of one frame read the canvas once and share what they read;
// whatever order they come in, each must answer as a check of its own.
class MotionCheckTest : public ::testing::Test {
protected:
    static constexpr unsigned W = 96, H = 72;

    void SetUp() override {
        testSettings = Settings{};
        testing::internal::CaptureStderr();
        canvas.Reset();
        // A canvas of two frames side by side, so that candidates can fall
        // on it, beside it and over its edge.
        canvas.PlaceFrame(View(0, 0, W, H).data(), W, H, Motion{});
        canvas.PlaceFrame(View(W, 10, W, H).data(), W, H, Motion{static_cast<int>(W), 10});
        testing::internal::GetCapturedStderr();
        // The frame: the world 30 pixels right of the first, with a block
        // of transparency and a sprite that the canvas does not hold.
        frame = View(30, 4, W, H);
        for (unsigned y = 20; y < 40; ++y)
            for (unsigned x = 10; x < 30; ++x) frame[y * W + x] = NoPixel;
        for (unsigned y = 40; y < 60; ++y)
            for (unsigned x = 50; x < 70; ++x) frame[y * W + x] = aligntest::Grey((x * 7 + y) & 0xFF);
    }
    void TearDown() override { testSettings = Settings{}; }

    // The frame's motions are relative to the last frame placed, at (W, 10).
    static Motion At(int x, int y) { return Motion{x - static_cast<int>(W), y - 10}; }

    MotionSupport Alone(Motion m) {
        MotionCheck check;
        check.Prepare(frame.data(), W, H);
        return check.Check(canvas, m);
    }

    static void ExpectSame(const MotionSupport& a, const MotionSupport& b, Motion m) {
        EXPECT_EQ(a.compared, b.compared) << m.dx << "," << m.dy;
        EXPECT_EQ(a.agreed, b.agreed) << m.dx << "," << m.dy;
        EXPECT_EQ(a.cells, b.cells) << m.dx << "," << m.dy;
        EXPECT_EQ(a.votes, b.votes) << m.dx << "," << m.dy;
    }

    Canvas canvas{testSettings.pixels};
    std::vector<uint32_t> frame;
};

TEST_F(MotionCheckTest, ChecksAnswerAloneAsTheyDoAfterOthersInAnyOrder) {
    // Near the truth, a tile alias away, over the canvas's edges and far
    // beyond it; in an order that grows the shared reading every way.
    const std::vector<Motion> motions = {At(30, 4),    At(31, 4),   At(-2, 4),   At(62, 36),   At(30, -28),
                                         At(150, 50),  At(-200, -200), At(30, 4 + 32), At(200, 4), At(29, 3)};
    MotionCheck shared;
    ASSERT_GT(shared.Prepare(frame.data(), W, H), 0u);
    const MotionSupport truth = shared.Check(canvas, At(30, 4));
    EXPECT_GT(truth.cells, 0u);
    EXPECT_GT(truth.agreed, truth.compared * 3 / 4);  // all but the sprite

    std::vector<Motion> found;
    shared.Search(canvas, At(-50, -40), 3, 4, found);  // far up and left: the reading grows that way
    shared.Search(canvas, At(33, 6), 4, 1, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].dx, At(30, 4).dx);
    EXPECT_EQ(found[0].dy, At(30, 4).dy);

    std::vector<MotionSupport> supports;
    CellVotes votes;
    shared.CheckAll(canvas, motions, supports, votes);
    ASSERT_EQ(supports.size(), motions.size());
    for (size_t i = 0; i < motions.size(); ++i) {
        ExpectSame(supports[i], Alone(motions[i]), motions[i]);
        ExpectSame(shared.Check(canvas, motions[i]), Alone(motions[i]), motions[i]);
    }
    EXPECT_EQ(supports[1].agreed == supports[1].compared, false);  // one pixel off disagrees
    EXPECT_EQ(supports[6].compared, 0u);                             // nothing on the canvas there

    // The same votes from one thread.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    MotionCheck single;
    single.Prepare(frame.data(), W, H);
    std::vector<MotionSupport> singleSupports;
    CellVotes singleVotes;
    single.CheckAll(canvas, motions, singleSupports, singleVotes);
    omp_set_num_threads(threads);
    EXPECT_EQ(singleVotes.votes, votes.votes);
    for (size_t i = 0; i < motions.size(); ++i) ExpectSame(singleSupports[i], supports[i], motions[i]);
}

// Checks cut short by a cutoff (here the proof that the true motion
// outvotes them) are left out whole, with no support and no votes; every
// other check, among them one that is to be checked whole, answers as a
// check of its own, and which are cut does not depend on the threads.
TEST_F(MotionCheckTest, ChecksCutShortAreLeftOutAndTheOthersAnswerAsAlone) {
    const Motion truth = At(30, 4);
    const std::vector<Motion> motions = {At(31, 4), At(30, 5), At(30, 36), At(29, 3), At(62, 4), truth, At(-2, 4)};
    const std::vector<uint8_t> whole = {0, 1, 0, 0, 0, 0, 0};
    auto run = [&](std::vector<MotionSupport>& supports, CellVotes& votes, std::vector<uint8_t>& cut) {
        MotionCheck check;
        check.Prepare(frame.data(), W, H);
        std::vector<MotionSupport> first;
        CellVotes firstVotes;
        check.CheckAll(canvas, {truth}, first, firstVotes);
        // All of them within the window, where checks can be cut.
        check.CoverAround(canvas, truth, 40);
        const Outvoted outvoted(first[0], firstVotes.of(0), check.cellsThatMayVote(), check.detailCells());
        check.CheckAll(canvas, motions, outvoted, whole, supports, votes, cut);
    };
    std::vector<MotionSupport> supports;
    CellVotes votes;
    std::vector<uint8_t> cut;
    run(supports, votes, cut);
    ASSERT_EQ(cut.size(), motions.size());
    MotionCheck plain;
    plain.Prepare(frame.data(), W, H);
    std::vector<MotionSupport> plainSupports;
    CellVotes plainVotes;
    plain.CheckAll(canvas, motions, plainSupports, plainVotes);
    unsigned cuts = 0;
    for (size_t i = 0; i < motions.size(); ++i) {
        const std::vector<uint16_t> v(votes.of(i), votes.of(i) + votes.cells);
        if (cut[i]) {
            ++cuts;
            EXPECT_EQ(supports[i].cells, 0u) << i;
            EXPECT_EQ(supports[i].compared, 0u) << i;
            EXPECT_EQ(v, std::vector<uint16_t>(votes.cells, CellVotes::None)) << i;
            continue;
        }
        ExpectSame(supports[i], Alone(motions[i]), motions[i]);
        EXPECT_EQ(v, std::vector<uint16_t>(plainVotes.of(i), plainVotes.of(i) + plainVotes.cells)) << i;
    }
    EXPECT_FALSE(cut[1]);  // to be checked whole
    EXPECT_FALSE(cut[5]);  // the truth itself is never outvoted
    EXPECT_GE(cuts, 3u);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    std::vector<MotionSupport> singleSupports;
    CellVotes singleVotes;
    std::vector<uint8_t> singleCut;
    run(singleSupports, singleVotes, singleCut);
    omp_set_num_threads(threads);
    EXPECT_EQ(singleCut, cut);
    EXPECT_EQ(singleVotes.votes, votes.votes);
}

// The window read ahead around a motion (large enough to be read in bands
// on all threads) serves every check inside it as a check of its own, and
// checks that reach beyond it still read what they lack.
TEST_F(MotionCheckTest, AWindowReadAheadAnswersAsChecksAlone) {
    constexpr int Reach = 40;
    const std::vector<Motion> motions = {At(30, 4),           At(30 - Reach, 4 - Reach), At(30 + Reach, 4 + Reach),
                                         At(30 + Reach, 4 - Reach), At(31, 5),           At(30 + Reach + 1, 4),
                                         At(30, 4 - Reach - 3)};
    MotionCheck ahead;
    ASSERT_GT(ahead.Prepare(frame.data(), W, H), 0u);
    ahead.CoverAround(canvas, At(30, 4), Reach);
    for (const Motion& m : motions) ExpectSame(ahead.Check(canvas, m), Alone(m), m);
    EXPECT_GT(ahead.Check(canvas, At(30, 4)).agreed, 0u);

    MotionCheck aheadAll;
    aheadAll.Prepare(frame.data(), W, H);
    aheadAll.CoverAround(canvas, At(30, 4), Reach);
    std::vector<MotionSupport> supports;
    CellVotes votes;
    aheadAll.CheckAll(canvas, motions, supports, votes);
    for (size_t i = 0; i < motions.size(); ++i) ExpectSame(supports[i], Alone(motions[i]), motions[i]);
}

// Many checks are shared with a helper thread's team; each is still counted
// as on its own, the near ones and the bands of the far ones alike.
TEST_F(MotionCheckTest, ChecksSharedWithAHelperAnswerAsChecksAlone) {
    std::vector<Motion> motions;
    for (int k = 0; k < 24; ++k) motions.push_back(At(30 + (k % 6) - 3, 4 + (k / 6 - 1) * 32));  // [9]: the truth
    motions.push_back(At(250, -120));  // far: read band by band
    motions.push_back(At(-220, 90));
    SideThread helper;
    MotionCheck shared;
    shared.ShareWith(&helper);
    ASSERT_GT(shared.Prepare(frame.data(), W, H), 0u);
    std::vector<MotionSupport> supports;
    CellVotes votes;
    shared.CheckAll(canvas, motions, supports, votes);
    ASSERT_EQ(supports.size(), motions.size());
    for (size_t i = 0; i < motions.size(); ++i) ExpectSame(supports[i], Alone(motions[i]), motions[i]);
    EXPECT_GT(supports[9].agreed, supports[9].compared * 3 / 4);

    MotionCheck alone;
    alone.Prepare(frame.data(), W, H);
    std::vector<MotionSupport> aloneSupports;
    CellVotes aloneVotes;
    alone.CheckAll(canvas, motions, aloneSupports, aloneVotes);
    EXPECT_EQ(votes.votes, aloneVotes.votes);
}

TEST_F(MotionCheckTest, ANewFrameReadsTheCanvasAfreshAfterItChanged) {
    MotionCheck check;
    check.Prepare(frame.data(), W, H);
    const Motion m = At(200, 10);  // beside the canvas: nothing to compare yet
    EXPECT_EQ(check.Check(canvas, m).compared, 0u);
    // The camera moves on: the world under that motion is placed.
    testing::internal::CaptureStderr();
    canvas.PlaceFrame(View(200, 10, W, H).data(), W, H, At(200, 10));
    testing::internal::GetCapturedStderr();
    const Motion moved{0, 0};  // the same canvas position from the new origo
    check.Prepare(frame.data(), W, H);
    const MotionSupport after = check.Check(canvas, moved);
    EXPECT_GT(after.compared, 0u);
    ExpectSame(after, Alone(moved), moved);
}

// The first frame meets a canvas that holds nothing: no motion has support,
// no cell votes (whatever the votes held from the frame before) and the
// search finds nothing; once a frame is placed, the same check finds the
// frame's place again.
TEST_F(MotionCheckTest, OnAnEmptyCanvasNothingAgreesAndNothingIsFound) {
    MotionCheck check;
    check.Prepare(frame.data(), W, H);
    const std::vector<Motion> motions = {At(30, 4), At(0, 0), Motion{}};
    std::vector<MotionSupport> support;
    CellVotes votes;
    check.CheckAll(canvas, motions, support, votes);  // the canvas of the fixture: votes that are not None
    ASSERT_GT(support[0].compared, 0u);

    Canvas empty{testSettings.pixels};
    testing::internal::CaptureStderr();
    empty.Reset();
    testing::internal::GetCapturedStderr();
    check.Prepare(frame.data(), W, H);
    check.CheckAll(empty, motions, support, votes);
    ASSERT_EQ(support.size(), motions.size());
    for (size_t k = 0; k < motions.size(); ++k) ExpectSame(support[k], MotionSupport{}, motions[k]);
    for (uint16_t v : votes.votes) EXPECT_EQ(v, CellVotes::None);
    std::vector<Motion> found = {Motion{1, 1}};
    check.Search(empty, Motion{}, 8, 4, found);
    EXPECT_TRUE(found.empty());

    testing::internal::CaptureStderr();
    empty.PlaceFrame(frame.data(), W, H, Motion{});
    testing::internal::GetCapturedStderr();
    check.Prepare(frame.data(), W, H);
    check.CheckAll(empty, {Motion{}}, support, votes);
    EXPECT_EQ(support[0].agreed, support[0].compared);
    EXPECT_GT(support[0].compared, 0u);
    check.Search(empty, Motion{}, 8, 4, found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].dx, 0);
    EXPECT_EQ(found[0].dy, 0);
}

// A check alone reads the canvas only where its comparison looks, into a
// picture of its own; a check inside a window that already holds the
// motion's rectangle reads the window. Both must count the same wherever the
// frame falls: across block edges, partly or wholly off the canvas, and over
// pixels of it that no frame ever made opaque.
TEST(MotionCheckSparseRead, CountsAsTheFullWindowDoes) {
    constexpr unsigned W = 160, H = 120, Step = 150;
    // A world of flat 16x16 tiles: a quarter of a frame is detail.
    auto view = [](int x0, int y0) {
        std::vector<uint32_t> v(size_t{W} * H);
        for (unsigned r = 0; r < H; ++r)
            for (unsigned c = 0; c < W; ++c)
                v[r * W + c] = aligntest::WorldPixel((x0 + static_cast<int>(c)) >> 4, (y0 + static_cast<int>(r)) >> 4);
        return v;
    };
    testSettings = Settings{};
    Canvas canvas{testSettings.pixels};
    testing::internal::CaptureStderr();
    canvas.Reset();
    // Frames on a 3x3 grid cover (0, 0) to (460, 340), over four blocks
    // each way; the middle one leaves a hole nothing else covers.
    int lastX = 0, lastY = 0;
    for (unsigned gy = 0; gy < 3; ++gy)
        for (unsigned gx = 0; gx < 3; ++gx) {
            const int x = static_cast<int>(gx * Step), y = static_cast<int>(gy * Step * 3 / 4);
            std::vector<uint32_t> placed = view(x, y);
            if (gx == 1 && gy == 1)
                for (unsigned r = 30; r < 60; ++r)
                    for (unsigned c = 40; c < 70; ++c) placed[r * W + c] = NoPixel;
            canvas.PlaceFrame(placed.data(), W, H, Motion{x - lastX, y - lastY});
            lastX = x;
            lastY = y;
        }
    testing::internal::GetCapturedStderr();
    auto at = [&](int x, int y) { return Motion{x - lastX, y - lastY}; };
    // The frame: the world at (203, 181), with transparency and a sprite.
    std::vector<uint32_t> frame = view(203, 181);
    for (unsigned r = 10; r < 30; ++r)
        for (unsigned c = 100; c < 130; ++c) frame[r * W + c] = NoPixel;
    for (unsigned r = 70; r < 90; ++r)
        for (unsigned c = 20; c < 50; ++c) frame[r * W + c] = aligntest::Grey((r * 5 + c) & 0xFF);

    struct Case {
        const char* what;
        Motion motion;
    };
    const Case cases[] = {
        {"truth, over four blocks", at(203, 181)},
        {"one pixel off", at(204, 181)},
        {"a tile off", at(187, 197)},
        {"over the hole", at(150 + 30, 112 + 20)},
        {"over the top-left edge", at(-40, -30)},
        {"over the bottom-right edge", at(400, 300)},
        {"off the canvas", at(2000, -900)},
    };
    for (const unsigned tolerance : {0u, 12u}) {
        for (const Case& c : cases) {
            MotionCheck alone;
            ASSERT_GT(alone.Prepare(frame.data(), W, H, tolerance), 0u);
            const MotionSupport sparse = alone.Check(canvas, c.motion);
            // A search of reach 0 makes the window hold the rectangle.
            MotionCheck windowed;
            windowed.Prepare(frame.data(), W, H, tolerance);
            std::vector<Motion> found;
            windowed.Search(canvas, c.motion, 0, 1, found);
            const MotionSupport full = windowed.Check(canvas, c.motion);
            EXPECT_EQ(sparse.compared, full.compared) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(sparse.agreed, full.agreed) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(sparse.cells, full.cells) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(sparse.votes, full.votes) << c.what << " tolerance " << tolerance;
            // A single motion measured with its cell votes reads as sparsely.
            std::vector<MotionSupport> sparseOne, fullOne;
            CellVotes sparseVotes, fullVotes;
            MotionCheck first;
            first.Prepare(frame.data(), W, H, tolerance);
            first.CheckAll(canvas, {c.motion}, sparseOne, sparseVotes);
            windowed.CheckAll(canvas, {c.motion}, fullOne, fullVotes);
            EXPECT_EQ(sparseVotes.votes, fullVotes.votes) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(sparseOne[0].agreed, full.agreed) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(sparseOne[0].compared, full.compared) << c.what << " tolerance " << tolerance;
            // The checks after a sparse one still see the whole canvas.
            const Motion beside{c.motion.dx + 1, c.motion.dy};
            std::vector<MotionSupport> pair, besideAlone;
            CellVotes pairVotes, besideVotes;
            alone.CheckAll(canvas, {c.motion, beside}, pair, pairVotes);
            MotionCheck other;
            other.Prepare(frame.data(), W, H, tolerance);
            std::vector<Motion> near;
            other.Search(canvas, beside, 0, 1, near);
            other.CheckAll(canvas, {beside}, besideAlone, besideVotes);
            EXPECT_EQ(pair[0].agreed, full.agreed) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(pair[0].compared, full.compared) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(pair[1].agreed, besideAlone[0].agreed) << c.what << " tolerance " << tolerance;
            EXPECT_EQ(pair[1].compared, besideAlone[0].compared) << c.what << " tolerance " << tolerance;
        }
        MotionCheck check;
        const size_t detail = check.Prepare(frame.data(), W, H, tolerance);
        const MotionSupport truth = check.Check(canvas, cases[0].motion);
        EXPECT_GT(truth.agreed, truth.compared * 3 / 4) << tolerance;  // all but the sprite
        EXPECT_LT(truth.agreed, truth.compared) << tolerance;
        EXPECT_GT(truth.compared, detail * 3 / 4) << tolerance;
        const MotionSupport hole = check.Check(canvas, cases[3].motion);
        EXPECT_GT(hole.compared, 0u);
        EXPECT_LT(hole.compared, truth.compared) << "the hole is not compared";
        const MotionSupport edge = check.Check(canvas, cases[4].motion);  // 120x90 of the frame on the canvas
        EXPECT_GT(edge.compared, truth.compared / 3) << tolerance;
        EXPECT_LT(edge.compared, truth.compared * 2 / 3) << tolerance;
        EXPECT_EQ(check.Check(canvas, cases[6].motion).compared, 0u);
    }
    testSettings = Settings{};
}

TEST(MotionCheckPrepare, FindsTheDetailOfFramesOfAnyShape) {
    // A pixel is detail when it is opaque and an opaque 4-neighbour has
    // another colour; counted here the plain way, over shapes where the
    // frame's edges, one-pixel rows and columns and transparency meet.
    auto plainCount = [](const std::vector<uint32_t>& f, unsigned w, unsigned h) {
        size_t n = 0;
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const uint32_t c = f[y * w + x];
                if (!IsOpaque(c)) continue;
                bool detail = false;
                auto look = [&](unsigned nx, unsigned ny) {
                    const uint32_t o = f[ny * w + nx];
                    detail |= IsOpaque(o) && o != c;
                };
                if (x > 0) look(x - 1, y);
                if (x + 1 < w) look(x + 1, y);
                if (y > 0) look(x, y - 1);
                if (y + 1 < h) look(x, y + 1);
                n += detail;
            }
        }
        return n;
    };
    struct Shape {
        unsigned w, h;
    };
    MotionCheck check;  // one check over all shapes: what a larger frame left behind must not count
    for (const Shape& s : {Shape{37, 23}, Shape{1, 9}, Shape{9, 1}, Shape{1, 1}, Shape{2, 2}, Shape{17, 33}}) {
        std::vector<uint32_t> f(static_cast<size_t>(s.w) * s.h);
        for (size_t i = 0; i < f.size(); ++i) {
            // Runs of colours, some semi-transparent and transparent words,
            // and opaque words that differ from them only in alpha.
            const uint32_t colour = static_cast<uint32_t>((i * 2654435761u >> 7) % 3) * 0x404040u;
            const unsigned kind = static_cast<unsigned>((i * 40503u >> 5) % 7);
            f[i] = kind == 0 ? NoPixel : kind == 1 ? (colour | 0x7F000000u) : kind == 2 ? (colour | 0x01000000u) : colour;
        }
        EXPECT_EQ(check.Prepare(f.data(), s.w, s.h), plainCount(f, s.w, s.h)) << s.w << "x" << s.h;
        EXPECT_EQ(check.detailPixels(), plainCount(f, s.w, s.h));
    }
}

// Every detail pixel is compared, together with the partner the plain rule
// names, in the cell it lies in, and no other pixel is: the check of a frame
// on a canvas that holds another picture of the same shape must count per
// cell what the plain rule counts, over shapes whose rows end inside a
// group of pixels, a cell or a run coded at once, with both few detail
// pixels (read one by one from the canvas) and many (read whole).
TEST(MotionCheckPrepare, ComparesEachDetailPixelWithItsPartnerInItsCell) {
    constexpr unsigned Quorum = 4;  // compared pixels a cell needs to vote
    struct Shape {
        unsigned w, h, tile;  // flat tiles of `tile` pixels each way, or none (1)
    };
    testSettings = Settings{};
    MotionCheck check;  // one check over all shapes: what a larger frame left behind must not count
    for (const Shape& s : {Shape{37, 23, 6}, Shape{1, 9, 1}, Shape{9, 1, 1}, Shape{18, 3, 3}, Shape{53, 20, 7},
                           Shape{33, 17, 1}, Shape{64, 32, 9}, Shape{70, 40, 12}}) {
        const size_t room = static_cast<size_t>(s.w) * s.h;
        // The canvas holds flat tiles of three colours with some words that
        // are not opaque; the frame is that picture with a sprinkle of other
        // colours and holes.
        std::vector<uint32_t> held(room), frame(room);
        for (unsigned y = 0; y < s.h; ++y)
            for (unsigned x = 0; x < s.w; ++x) {
                const size_t i = static_cast<size_t>(y) * s.w + x;
                const uint32_t tile = aligntest::WorldPixel(static_cast<int>((x + 2) / s.tile), static_cast<int>(y / s.tile));
                const uint32_t r = aligntest::WorldPixel(static_cast<int>(x) + 1000, static_cast<int>(y) - 1000);
                held[i] = r % 29 == 0 ? NoPixel : r % 31 == 0 ? 0x7F000000u : (tile % 3) * 0x405060u;
                frame[i] = r % 47 == 0 ? 0x00102030u : r % 53 == 0 ? 0xFF000000u : r % 59 == 0 ? 0x01405060u : held[i];
            }
        Canvas canvas{testSettings.pixels};
        testing::internal::CaptureStderr();
        canvas.Reset();
        canvas.PlaceFrame(held.data(), s.w, s.h, Motion{});
        testing::internal::GetCapturedStderr();

        const unsigned cellColumns = (s.w + 15) / 16, cellRows = (s.h + 15) / 16;
        std::vector<unsigned> compared(size_t{cellColumns} * cellRows), agreed(compared.size());
        size_t detail = 0;
        auto background = [&](size_t i) { return IsRecordable(held[i]) ? held[i] : NoPixel; };
        for (unsigned y = 0; y < s.h; ++y)
            for (unsigned x = 0; x < s.w; ++x) {
                const uint8_t side = aligntest::PlainPartnerCode(frame, s.w, s.h, x, y);
                if (side == 0) continue;
                ++detail;
                const size_t i = static_cast<size_t>(y) * s.w + x;
                const size_t j = side == 1 ? i - 1 : side == 2 ? i + 1 : side == 3 ? i - s.w : i + s.w;
                if (!IsOpaque(background(i)) || !IsOpaque(background(j))) continue;
                const size_t cell = (y / 16) * cellColumns + x / 16;
                ++compared[cell];
                agreed[cell] += frame[i] == background(i) && frame[j] == background(j);
            }

        ASSERT_EQ(check.Prepare(frame.data(), s.w, s.h), detail) << s.w << "x" << s.h;
        std::vector<MotionSupport> support;
        CellVotes votes;
        check.CheckAll(canvas, {Motion{}}, support, votes);
        unsigned allCompared = 0, allAgreed = 0;
        for (size_t cell = 0; cell < compared.size(); ++cell) {
            allCompared += compared[cell];
            allAgreed += agreed[cell];
            const uint16_t vote = compared[cell] < Quorum
                                      ? CellVotes::None
                                      : static_cast<uint16_t>(agreed[cell] * MotionSupport::CellVote / compared[cell]);
            EXPECT_EQ(votes.of(0)[cell], vote) << s.w << "x" << s.h << " cell " << cell;
        }
        EXPECT_EQ(support[0].compared, allCompared) << s.w << "x" << s.h;
        EXPECT_EQ(support[0].agreed, allAgreed) << s.w << "x" << s.h;
        if (room >= 64) {
            EXPECT_GT(allCompared, allAgreed) << s.w << "x" << s.h << ": the fixture must hold disagreement";
        }
    }
    testSettings = Settings{};
}

// Lossy frames: the same check with a tolerance fitted to their noise.
class ToleranceCheckTest : public ::testing::Test {
protected:
    static constexpr int Noise = 5;        // per channel, in every frame
    static constexpr unsigned Tolerance = 12;  // covers two frames' noise in luma

    // A noisy canvas of two frames of the block world, the second 40 pixels
    // right of the first, and a noisy frame of it 17 pixels right of that.
    void Build(unsigned w, unsigned h) {
        width = w;
        height = h;
        testing::internal::CaptureStderr();
        canvas.Reset();
        canvas.PlaceFrame(aligntest::NoisyView(1000, 500, w, h, Noise, 1).data(), w, h, Motion{});
        canvas.PlaceFrame(aligntest::NoisyView(1040, 500, w, h, Noise, 2).data(), w, h, Motion{40, 0});
        testing::internal::GetCapturedStderr();
        frame = aligntest::NoisyView(1057, 503, w, h, Noise, 3);
    }

    PixelSettings pixels;  // MostUsed: every noisy colour is kept
    Canvas canvas{pixels};
    unsigned width = 0, height = 0;
    std::vector<uint32_t> frame;
};

TEST_F(ToleranceCheckTest, NoisyFramesAgreeWithinTheToleranceAtTheirPlaceOnly) {
    Build(160, 120);
    struct Case {
        const char* what;
        unsigned tolerance;
        Motion motion;
        bool nearPerfect;
        uint64_t sharePercentAtMost;  // of the votes; 100: no bound
    };
    const Case cases[] = {
        {"right place", Tolerance, {17, 3}, true, 100},
        {"right place, exact", 0, {17, 3}, false, 5},
        {"one pixel off", Tolerance, {18, 3}, false, 60},
        {"one row off", Tolerance, {17, 2}, false, 60},
        {"a block off", Tolerance, {21, 3}, false, 25},
    };
    for (const Case& c : cases) {
        MotionCheck check;
        ASSERT_TRUE(HasDetail(check.Prepare(frame.data(), width, height, c.tolerance))) << c.what;
        const MotionSupport s = check.Check(canvas, c.motion);
        EXPECT_EQ(NearPerfect(s, check.detailCells()), c.nearPerfect) << c.what;
        ASSERT_GT(s.cells, 0u) << c.what;
        EXPECT_LE(s.votes * 100, c.sharePercentAtMost * s.cells * MotionSupport::CellVote) << c.what;
    }
    // Noise alone is no detail: a flat frame with every pixel a few steps off.
    std::vector<uint32_t> flat = aligntest::NoisyView(0, 0, width, height, Noise, 4);
    for (uint32_t& p : flat) p = (p & 0x0F0F0F) | 0x808080;
    MotionCheck check;
    EXPECT_EQ(check.Prepare(flat.data(), width, height, Tolerance), 0u);
}

// A frame full of detail is compared on some rows only; a check alone reads
// just those rows, a check among others the window they share: both must
// count the same, on any number of threads.
TEST_F(ToleranceCheckTest, SampledRowsCountAsTheSharedWindowDoes) {
    Build(320, 240);
    const std::vector<Motion> motions = {{17, 3}, {18, 3}, {17, 4}, {16, 1}, {-30, 3}, {80, -20}, {17, 40}, {500, 0}};
    auto alone = [&](Motion m) {
        MotionCheck check;
        check.Prepare(frame.data(), width, height, Tolerance);
        return check.Check(canvas, m);
    };
    MotionCheck shared;
    const size_t detail = shared.Prepare(frame.data(), width, height, Tolerance);
    EXPECT_LT(detail, size_t{width} * height / 4) << "a frame this full of detail is sampled";
    EXPECT_TRUE(NearPerfect(alone(Motion{17, 3}), shared.detailCells()));
    std::vector<MotionSupport> supports;
    CellVotes votes;
    shared.CheckAll(canvas, motions, supports, votes);
    for (size_t i = 0; i < motions.size(); ++i) {
        const MotionSupport a = alone(motions[i]);
        EXPECT_EQ(supports[i].compared, a.compared) << motions[i].dx << "," << motions[i].dy;
        EXPECT_EQ(supports[i].agreed, a.agreed) << motions[i].dx << "," << motions[i].dy;
        EXPECT_EQ(supports[i].votes, a.votes) << motions[i].dx << "," << motions[i].dy;
    }
    EXPECT_GT(supports[0].compared, 0u);
    EXPECT_EQ(supports[7].compared, 0u);  // nothing on the canvas there

    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    MotionCheck single;
    single.Prepare(frame.data(), width, height, Tolerance);
    std::vector<MotionSupport> singleSupports;
    CellVotes singleVotes;
    single.CheckAll(canvas, motions, singleSupports, singleVotes);
    omp_set_num_threads(threads);
    EXPECT_EQ(singleVotes.votes, votes.votes);
}

}  // namespace
