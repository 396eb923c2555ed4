#include <gtest/gtest.h>

#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "align/image_aligner.h"
#include "core/pixel_word.h"
#include "core/settings.h"
#include "tests/align/world.h"

namespace {

// The groups these tests hand to the code under test, reset by each fixture.
Settings testSettings;

using aligntest::View;

// The parsed verbose report of one aligner call.
struct Report {
    std::string header;  // the summary line
    unsigned max = 0, best = 0, worst = 0;
    bool ok = false;
    int estimateX = 0, estimateY = 0;
    std::vector<std::string> histogram;  // 9 lines
    std::vector<unsigned> scores;        // 5625, in list order
    int bracketed = -1;                  // index of the score shown as the best
};

Report Parse(const std::string& text) {
    Report r;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "---------------------------");
    std::getline(in, line);
    r.header = line;
    r.ok = line.find(" [OK]") != std::string::npos;
    double share = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "Max: %u, Best: %u (%lf%%", &r.max, &r.best, &share), 3) << line;
    const size_t worst = line.find("), Worst: ");
    EXPECT_NE(worst, std::string::npos) << line;
    if (worst != std::string::npos) {
        EXPECT_EQ(std::sscanf(line.c_str() + worst, "), Worst: %u(%lf%%), estimate %d,%d", &r.worst, &share,
                              &r.estimateX, &r.estimateY),
                  4)
            << line;
    }
    for (int i = 0; i < 9 && std::getline(in, line); ++i) r.histogram.push_back(line);
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Rows start with a newline; a score is "%5u " or, for the best, "[%4u]"
    // (wider numbers push the columns apart).
    size_t pos = 0;
    for (int row = 0; row < 75 && pos < rest.size(); ++row) {
        EXPECT_EQ(rest[pos], '\n');
        ++pos;
        for (int col = 0; col < 75 && pos < rest.size(); ++col) {
            const size_t start = rest.find_first_not_of(' ', pos);
            const bool best = start != std::string::npos && rest[start] == '[';
            if (best) pos = rest.find('[', pos) + 1;
            size_t used = 0;
            r.scores.push_back(static_cast<unsigned>(std::stoul(rest.substr(pos), &used)));
            pos += used;
            if (best) r.bracketed = static_cast<int>(r.scores.size()) - 1;
            EXPECT_EQ(rest[pos], best ? ']' : ' ');
            ++pos;
        }
    }
    EXPECT_EQ(r.scores.size(), 5625u);
    EXPECT_EQ(pos + 1, rest.size());
    EXPECT_EQ(rest.back(), '\n');
    return r;
}

unsigned ScoreOf(const Report& r, int dx, int dy) { return r.scores.at((dy + 37) * 75 + dx + 37); }

class ImageAlignerTest : public ::testing::Test {
protected:
    void SetUp() override { testSettings = Settings{}; }
    void TearDown() override { testSettings = Settings{}; }

    // Runs the aligner at verbosity 3 and parses what it printed.
    AlignerResult Reported(const std::vector<uint32_t>& ref, unsigned rw, unsigned rh,
                           const std::vector<uint32_t>& in, unsigned iw, unsigned ih, Report& report) {
        testSettings.align.Verbosity = 3;
        testing::internal::CaptureStderr();
        const AlignerResult r = ImageAligner(testSettings.align, ref.data(), rw, rh, in.data(), iw, ih);
        report = Parse(testing::internal::GetCapturedStderr());
        return r;
    }
};

TEST_F(ImageAlignerTest, IdenticalDetailedFramesAreCertainAtZero) {
    const auto frame = View(0, 0, 320, 240);
    Report rep;
    const AlignerResult r = Reported(frame, 320, 240, frame, 320, 240, rep);
    EXPECT_EQ(r.motion.dx, 0);
    EXPECT_EQ(r.motion.dy, 0);
    EXPECT_FALSE(r.uncertain);
    EXPECT_EQ(rep.max, 10u * 8 * 18);
    EXPECT_EQ(rep.best, rep.max);
    EXPECT_TRUE(rep.ok);
    EXPECT_EQ(rep.bracketed, 37 * 75 + 37);
    EXPECT_EQ(rep.estimateX, 0);
    EXPECT_EQ(rep.estimateY, 0);
    ASSERT_EQ(rep.histogram.size(), 9u);
    EXPECT_EQ(rep.histogram[0], "..........");  // nothing exceeds the largest bin
    for (const auto& line : rep.histogram) EXPECT_EQ(line.size(), 10u);
    // The one perfect score sits alone in the top bin; the ninth line marks it.
    EXPECT_EQ(rep.histogram[8].back(), '#');
}

TEST_F(ImageAlignerTest, FindsShiftsInsideTheWindow) {
    const int shifts[][2] = {{3, -2}, {-20, 15}, {37, -37}, {-37, 37}, {0, 11}};
    for (const auto& s : shifts) {
        const auto ref = View(500, 500, 160, 120);
        const auto in = View(500 + s[0], 500 + s[1], 160, 120);
        const AlignerResult r = ImageAligner(testSettings.align, ref.data(), 160, 120, in.data(), 160, 120, Motion{-5, 9});
        EXPECT_EQ(r.motion.dx, s[0]);
        EXPECT_EQ(r.motion.dy, s[1]);
        EXPECT_FALSE(r.uncertain) << s[0] << "," << s[1];
    }
}

TEST_F(ImageAlignerTest, ShiftBeyondTheWindowIsUncertain) {
    const auto ref = View(0, 0, 320, 240);
    const auto in = View(40, 0, 320, 240);
    Report rep;
    EXPECT_TRUE(Reported(ref, 320, 240, in, 320, 240, rep).uncertain);
    EXPECT_FALSE(rep.ok);
    EXPECT_LT(rep.best, 0.8 * rep.max);
}

TEST_F(ImageAlignerTest, MotionRangeLimitsTheScoredCandidates) {
    testSettings.align.MotionVectorRange = {-4, 0, 4, 0};
    const auto ref = View(0, 0, 96, 64);
    const auto in = View(2, 3, 96, 64);  // the true motion (2, 3) is out of range
    Report rep;
    const AlignerResult r = Reported(ref, 96, 64, in, 96, 64, rep);
    EXPECT_EQ(r.motion.dy, 0);
    EXPECT_TRUE(r.uncertain);
    unsigned scored = 0;
    for (int i = 0; i < AlignerCandidates; ++i) {
        const int dx = i % 75 - 37, dy = i / 75 - 37;
        if (dy != 0 || dx < -4 || dx > 4) EXPECT_EQ(rep.scores[i], 0u) << dx << "," << dy;
        else scored += rep.scores[i] > 0;
    }
    EXPECT_GT(scored, 0u);
}

// Every pixel sampled once makes the scores exact and predictable.
TEST_F(ImageAlignerTest, ReferenceWithoutOpaquePixelsAgreesEverywhere) {
    testSettings.align.RefScale = {1, 1};
    const std::vector<uint32_t> ref(16 * 12, TransparentBlack);
    const auto in = View(0, 0, 16, 12);
    Report rep;
    const AlignerResult r = Reported(ref, 16, 12, in, 16, 12, rep);
    EXPECT_EQ(rep.max, 16u * 12);
    // Every motion that keeps all samples within 32 pixels of the reference
    // (-32 .. width - 1 + 32 - (width - 1)) scores everything; the first of
    // them in list order wins the tie.
    EXPECT_EQ(r.motion.dx, -32);
    EXPECT_EQ(r.motion.dy, -32);
    EXPECT_FALSE(r.uncertain);
    EXPECT_EQ(ScoreOf(rep, -32, -32), 192u);
    EXPECT_EQ(ScoreOf(rep, 33, 33), 192u);
    EXPECT_EQ(ScoreOf(rep, -33, 0), 12u * 15);  // column x = 0 falls 33 to the left
    EXPECT_EQ(ScoreOf(rep, 34, 0), 12u * 15);   // column x = 15 lands at refW + 33
    EXPECT_EQ(rep.worst, 11u * 7);              // (-37, -37): 5 columns and 5 rows lost
    EXPECT_EQ(rep.header, "Max: 192, Best: 192 (100.0% [OK]), Worst: 77(40.1%), estimate -32,-32");
}

TEST_F(ImageAlignerTest, TransparentInputCountsOnlyInTheMargin) {
    testSettings.align.RefScale = {1, 1};
    const auto ref = View(0, 0, 8, 8);
    const std::vector<uint32_t> in(64, TransparentBlack);
    Report rep;
    Reported(ref, 8, 8, in, 8, 8, rep);
    EXPECT_EQ(ScoreOf(rep, 0, 0), 0u);
    EXPECT_EQ(ScoreOf(rep, 4, 0), 8u * 4);    // the right half falls outside
    EXPECT_EQ(ScoreOf(rep, 8, 8), 64u);
    EXPECT_EQ(ScoreOf(rep, -32, -32), 64u);
}

TEST_F(ImageAlignerTest, UnitCellsSampleEveryPixelOnce) {
    testSettings.align.RefScale = {1, 1};
    const auto ref = View(0, 0, 96, 80);
    auto in = ref;
    in[17 * 96 + 23] ^= 0x010101;  // one pixel differs; a sparse sample would likely miss it
    Report rep;
    const AlignerResult r = Reported(ref, 96, 80, in, 96, 80, rep);
    EXPECT_EQ(rep.max, 7680u);
    EXPECT_EQ(rep.best, 7679u);
    EXPECT_EQ(r.motion.dx, 0);
    EXPECT_EQ(r.motion.dy, 0);
}

TEST_F(ImageAlignerTest, SampleCountFollowsTheCellGrid) {
    struct Case { unsigned rx, ry, w, h, total; };
    const Case cases[] = {
        {32, 32, 320, 240, 10 * 8 * 18},
        {8, 8, 20, 12, 3 * 2 * 2},          // (64 + 59) / 60 = 2 per cell
        {7, 3, 20, 10, 3 * 4 * 1},          // partial cells at the right and bottom
        {1024, 1024, 50, 40, 17477},        // one cell of (1048576 + 59) / 60 points
    };
    for (const Case& c : cases) {
        testSettings = Settings{};
        testSettings.align.RefScale = {c.rx, c.ry};
        const auto frame = View(0, 0, c.w, c.h);
        Report rep;
        Reported(frame, c.w, c.h, frame, c.w, c.h, rep);
        EXPECT_EQ(rep.max, c.total) << c.rx << "x" << c.ry;
    }
}

TEST_F(ImageAlignerTest, NoReferenceOrNoAgreementGivesACertainZero) {
    const auto frame = View(0, 0, 64, 64);
    AlignerResult r = ImageAligner(testSettings.align, frame.data(), 0, 64, frame.data(), 64, 64);
    EXPECT_EQ(r.motion.dx, 0);
    EXPECT_FALSE(r.uncertain);

    // Only candidates well inside the reference are allowed, and none of
    // them agrees anywhere: best score 0.
    testSettings.align.MotionVectorRange = {5, 5, 6, 6};
    const std::vector<uint32_t> hidden(32 * 32, 0xFF000000);
    r = ImageAligner(testSettings.align, frame.data(), 64, 64, hidden.data(), 32, 32);
    EXPECT_EQ(r.motion.dx, 0);
    EXPECT_EQ(r.motion.dy, 0);
    EXPECT_FALSE(r.uncertain);
}

TEST_F(ImageAlignerTest, RangeOutsideTheWindowLeavesTheAnswerToTheCanvas) {
    testSettings.align.MotionVectorRange = {40, 0, 80, 0};
    const auto frame = View(0, 0, 64, 64);
    const AlignerResult r = ImageAligner(testSettings.align, frame.data(), 64, 64, frame.data(), 64, 64);
    EXPECT_TRUE(r.uncertain);
}

// Many equal scores: neither the starting hint nor the thread count may
// change which one wins, and every score stays the same.
TEST_F(ImageAlignerTest, TiesGoToTheFirstCandidateWhateverTheHintOrThreads) {
    const int defaultThreads = omp_get_max_threads();
    // Every pixel sampled; one input pixel is hidden, so all motions that
    // keep the frame within the margin tie one short of the total, and
    // (-32, -32) is the first of them.
    testSettings.align.RefScale = {1, 1};
    const std::vector<uint32_t> flat(100 * 80, aligntest::Grey(40));
    auto holed = flat;
    holed[40 * 100 + 50] = 0xFF000000;
    const Motion hints[] = {{0, 0}, {10, 10}, {-37, -37}, {90, -90}};
    for (const Motion& hint : hints) {
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            const AlignerResult r = ImageAligner(testSettings.align, flat.data(), 100, 80, holed.data(), 100, 80, hint);
            EXPECT_EQ(r.motion.dx, -32) << hint.dx << " threads " << threads;
            EXPECT_EQ(r.motion.dy, -32) << hint.dx << " threads " << threads;
        }
    }
    omp_set_num_threads(defaultThreads);

    testSettings.align.RefScale = {32, 32};
    const auto ref = View(0, 0, 120, 90);
    const auto in = View(6, -4, 120, 90);
    Report one, many;
    omp_set_num_threads(1);
    std::srand(7);
    Reported(ref, 120, 90, in, 120, 90, one);
    omp_set_num_threads(4);
    std::srand(7);
    Reported(ref, 120, 90, in, 120, 90, many);
    omp_set_num_threads(defaultThreads);
    EXPECT_EQ(one.scores, many.scores);
    EXPECT_EQ(one.bracketed, many.bracketed);
    EXPECT_EQ(one.bracketed, (-4 + 37) * 75 + 6 + 37);
}

// The score of candidate (dx, dy) when every input pixel is a sample,
// counted pixel by pixel from the rules the aligner states.
unsigned PlainScore(const std::vector<uint32_t>& ref, int rw, int rh, const std::vector<uint32_t>& in, int iw, int ih,
                    int dx, int dy) {
    unsigned score = 0;
    for (int y = 0; y < ih; ++y) {
        for (int x = 0; x < iw; ++x) {
            const int rx = x + dx, ry = y + dy;
            const uint32_t word = in[y * iw + x];
            if (rx >= 0 && rx < rw && ry >= 0 && ry < rh) {
                const uint32_t rv = ref[ry * rw + rx];
                score += IsOpaque(word) && (!IsOpaque(rv) || rv == word);
            } else {
                score += rx >= -32 && rx <= rw + 32 && ry >= -32 && ry <= rh + 32;
            }
        }
    }
    return score;
}

// Random frame pairs from a few colours (so that many candidates agree for
// a while and some tie), with hidden and transparent pixels, against the
// plain count of every candidate: the report must list exactly those
// scores, and the answer without the report (whose early abandoning depends
// on the hint, the seeds and the threads) must be the first best of them.
TEST_F(ImageAlignerTest, AnswerIsTheFirstBestOfThePlainScores) {
    struct Case {
        int rw, rh, iw, ih;
        Motion truth, hint;
        MotionRange range;
        unsigned colours;    // opaque colours the frames are made of
        unsigned noisy;      // per mille of input pixels that do not follow the truth
        unsigned clear;      // per mille of pixels transparent or hidden, in each frame
    };
    const MotionRange all;
    const Case cases[] = {
        {48, 36, 48, 36, {5, -3}, {5, -3}, all, 6, 0, 0},          // the hint is certain
        {48, 36, 48, 36, {5, -3}, {-20, 30}, all, 6, 40, 0},       // neither seed is the answer
        {48, 36, 40, 44, {-37, 37}, {-37, 37}, all, 4, 10, 50},     // the window's corner
        {48, 36, 40, 44, {37, -36}, {0, 0}, all, 4, 10, 50},
        {30, 20, 30, 20, {0, 0}, {0, 0}, all, 2, 100, 100},         // two colours: long ties
        {30, 20, 30, 20, {3, 1}, {3, 1}, {-2, -9999, 2, 9999}, 3, 0, 20},  // the truth is out of range
        {30, 20, 30, 20, {3, 1}, {30, 30}, {2, 0, 9, 4}, 3, 0, 20},        // the hint is out of range
        {40, 30, 40, 30, {-6, 2}, {-6, 2}, all, 1, 0, 0},           // one colour: a certain hint ties
        {40, 30, 40, 30, {-6, 2}, {-6, 2}, all, 1, 0, 300},         //   and an uncertain one
        {20, 16, 24, 12, {9, -9}, {9, -9}, all, 200, 500, 200},     // nothing is certain
        // A certain hint over one or two colours: most candidates stay in
        // reach, so rows scored one after another change from lists to
        // all candidates at once on the way; on a frame taller (or wider)
        // than the reference too.
        {30, 20, 24, 40, {2, 1}, {2, 1}, all, 1, 0, 0},
        {20, 30, 40, 24, {-3, 2}, {-3, 2}, all, 1, 0, 0},
    };
    const int defaultThreads = omp_get_max_threads();
    testSettings.align.RefScale = {1, 1};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        const std::string what = "case " + std::to_string(&c - cases);
        auto pixel = [&](unsigned clear) {
            if (random() % 1000 < clear) return random() % 2 ? 0xFF000000u : TransparentBlack;
            return aligntest::Grey(40 + 7 * static_cast<unsigned>(random() % c.colours));
        };
        std::vector<uint32_t> ref(c.rw * c.rh), in(c.iw * c.ih);
        for (uint32_t& p : ref) p = pixel(c.clear);
        for (int y = 0; y < c.ih; ++y) {
            for (int x = 0; x < c.iw; ++x) {
                const int rx = x + c.truth.dx, ry = y + c.truth.dy;
                const bool inside = rx >= 0 && rx < c.rw && ry >= 0 && ry < c.rh;
                in[y * c.iw + x] = inside && random() % 1000 >= c.noisy ? ref[ry * c.rw + rx] : pixel(c.clear);
            }
        }

        testSettings.align.MotionVectorRange = c.range;
        const unsigned total = static_cast<unsigned>(c.iw * c.ih);
        std::vector<unsigned> plain(AlignerCandidates, 0);
        int first = -1;
        for (int i = 0; i < AlignerCandidates; ++i) {
            const int dx = i % 75 - 37, dy = i / 75 - 37;
            if (!c.range.Contains(dx, dy)) continue;
            plain[i] = PlainScore(ref, c.rw, c.rh, in, c.iw, c.ih, dx, dy);
            if (first < 0 || plain[i] > plain[first]) first = i;
        }
        ASSERT_GE(first, 0) << what;
        ASSERT_GT(plain[first], 0u) << what;

        Report rep;
        testSettings.align.Verbosity = 3;
        testing::internal::CaptureStderr();
        const AlignerResult reported =
            ImageAligner(testSettings.align, ref.data(), c.rw, c.rh, in.data(), c.iw, c.ih, c.hint);
        rep = Parse(testing::internal::GetCapturedStderr());
        EXPECT_EQ(rep.scores, plain) << what;
        EXPECT_EQ(rep.bracketed, first) << what;
        EXPECT_EQ(rep.max, total) << what;

        testSettings.align.Verbosity = 0;
        for (int threads : {1, 4}) {
            omp_set_num_threads(threads);
            const AlignerResult r = ImageAligner(testSettings.align, ref.data(), c.rw, c.rh, in.data(), c.iw, c.ih, c.hint);
            EXPECT_EQ(r.motion.dx, first % 75 - 37) << what << ", threads " << threads;
            EXPECT_EQ(r.motion.dy, first / 75 - 37) << what << ", threads " << threads;
            EXPECT_EQ(r.uncertain, plain[first] < 0.8 * total) << what << ", threads " << threads;
            EXPECT_EQ(r.motion.dx, reported.motion.dx) << what;
            EXPECT_EQ(r.motion.dy, reported.motion.dy) << what;
            EXPECT_EQ(r.uncertain, reported.uncertain) << what;
        }
        omp_set_num_threads(defaultThreads);
    }
}

TEST_F(ImageAlignerTest, HiddenInputPixelsNeverAgreeInsideTheReference) {
    // A status bar hidden in the input: its samples are lost for every
    // candidate that keeps them inside the reference.
    testSettings.align.RefScale = {1, 1};
    const auto ref = View(0, 0, 80, 80);
    auto in = View(1, 0, 80, 80);
    for (unsigned i = 0; i < 80 * 3; ++i) in[i] = 0xFF000000 | in[i];
    Report rep;
    const AlignerResult r = Reported(ref, 80, 80, in, 80, 80, rep);
    EXPECT_EQ(r.motion.dx, 1);
    EXPECT_EQ(r.motion.dy, 0);
    EXPECT_EQ(rep.best, 6400u - 240 + 3);  // the bar's last column falls off the right edge
    EXPECT_FALSE(r.uncertain);
}

}  // namespace
