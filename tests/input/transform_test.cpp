// The colour transformation: merging of the channel formulas, messages,
// dependency flags, make_rgb, and evaluation from many threads at once.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/settings.h"
#include "input/formula_make_rgb.h"
#include "input/transform.h"

namespace {

// The defaults are the identity, so a test that gives only the common text or only red leaves the
// other channels passing through. Brace lists fill the members in order: {"", "x/40"} is an empty
// common text and a red formula.
struct Formulas {
    std::string common, red = "r", green = "g", blue = "b";
};

struct SetupOutput {
    std::string out, err;
};

// The transformation the tests set up and evaluate.
ColourTransform gTransform;

// Sets up gTransform afresh and returns what that printed. Both captures are ended before
// returning, because googletest allows only one capture of each stream at a time and the next call
// starts new ones.
SetupOutput UseFormulas(const Formulas& f, int verbosity = 0) {
    TransformSettings settings;
    settings.TransformFormula = f.common;
    settings.TransformRed = f.red;
    settings.TransformGreen = f.green;
    settings.TransformBlue = f.blue;
    settings.Verbosity = verbosity;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    gTransform.Setup(settings);
    SetupOutput o;
    o.out = testing::internal::GetCapturedStdout();
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

class Transform : public testing::Test {
protected:
    // The default channels r, g and b leave the shared transformation inactive, so the next test
    // doesn't inherit a formula.
    void TearDown() override { UseFormulas({}); }  // leave no formula behind
};

TEST_F(Transform, StaysOffWithoutChannelFormulas) {
    // A common text that only defines a name changes no channel, so "t:=2;" counts as no
    // transformation: even verbosity 3 prints nothing and the word comes back unchanged.
    for (const char* common : {"", "t:=2;"}) {
        const SetupOutput o = UseFormulas({common}, 3);
        EXPECT_FALSE(gTransform.Active()) << common;
        EXPECT_EQ(o.out, "") << common;
        EXPECT_EQ(o.err, "") << common;
        EXPECT_EQ(gTransform.Apply(0x00123456, 0, 0, 0), 0x00123456u);
    }
}

TEST_F(Transform, ParseErrorsPointAtTheFailingCharacter) {
    // Only the green text is wrong; the caret counts from the start of the
    // common text that precedes it.
    SetupOutput o = UseFormulas({"k:=2;", "r", "g+*2", "b"});
    EXPECT_FALSE(gTransform.Active());
    // The caret stands under index 7 of "k:=2;g+*2", the '*': five characters of common text, then
    // "g+". The valid red and blue formulas add no message.
    EXPECT_EQ(o.err, "Parse error (Syntax error) in green color formula:\nk:=2;g+*2\n       ^\n");
    EXPECT_EQ(o.out, "");

    // A broken common text breaks every channel, even the default ones.
    o = UseFormulas({"t:=(1;"});
    EXPECT_FALSE(gTransform.Active());
    std::string expected;
    // The messages come in channel order. Each shows the common text followed by that channel's
    // default formula, with the caret under the ';' at index 5, where the ')' was expected.
    for (const char* channel : {"red", "green", "blue"})
        expected += std::string("Parse error (Missing ')') in ") + channel + " color formula:\nt:=(1;" +
                    (channel[0] == 'r' ? "r" : channel[0] == 'g' ? "g" : "b") + "\n     ^\n";
    EXPECT_EQ(o.err, expected);

    // Each channel parses alone, but in the merged text the repeated red
    // formula lands inside the parentheses of framefuse_R's definition.
    o = UseFormulas({"", "framefuse_R:=1;framefuse_R", "framefuse_R:=1;framefuse_R", "b"});
    EXPECT_FALSE(gTransform.Active());
    // This message names no channel, since it concerns the merged text. "framefuse_R:=(" is 14
    // characters long, so the caret marks the inner framefuse_R, which is not yet defined there.
    EXPECT_EQ(o.err,
              "Parse error (Syntax error: Unknown identifier) in color formula:\n"
              "framefuse_R:=(framefuse_R:=1;framefuse_R);make_rgb(framefuse_R,framefuse_R,b)\n"
              "              ^\n");
}

TEST_F(Transform, MergesRepeatedChannelsAndEvaluates) {
    const std::string grey = "(r*0.299+g*0.587+b*0.114)";
    struct Case {
        Formulas f;
        std::string merged;
        uint32_t in, out;
    };
    // A formula shared by several channels is defined once, under the name of the first channel
    // that uses it; a formula used once stays inline in make_rgb. For grey, red 255 gives
    // 255*0.299 = 76.245, cut to 76 = 0x4C in each channel. With k = 2, red 0x80 becomes 0x40 and
    // 255-0x40 gives 0xBF.
    const Case cases[] = {
        {{"", grey, grey, grey}, "framefuse_R:=(" + grey + ");make_rgb(framefuse_R,framefuse_R,framefuse_R)",
         0x00FF0000, 0x004C4C4C},
        {{"", grey, grey, grey}, "framefuse_R:=(" + grey + ");make_rgb(framefuse_R,framefuse_R,framefuse_R)",
         0x00102030, 0x001D1D1D},
        {{"k:=2;", "r/k", "255-g", "255-g"}, "k:=2;framefuse_G:=(255-g);make_rgb(r/k,framefuse_G,framefuse_G)",
         0x00804020, 0x0040BFBF},
        {{"", "g", "r", "g"}, "framefuse_R:=(g);make_rgb(framefuse_R,r,framefuse_R)", 0x00112233, 0x00221122},
        {{"", "b", "b", "r"}, "framefuse_R:=(b);make_rgb(framefuse_R,framefuse_R,r)", 0x00112233, 0x00333311},
        {{"", "b", "r", "g"}, "make_rgb(b,r,g)", 0x00112233, 0x00331122},
        // Red 255 becomes 255.5: pulled toward grey, just below the top.
        {{"", "0x80+(r/2)"}, "make_rgb(0x80+(r/2),g,b)", 0x00FF0000, 0x00FE0000},
        {{"", "0x80+(r/2)"}, "make_rgb(0x80+(r/2),g,b)", 0x00FFFFFF, 0x00FFFFFF},
        {{"", "0x80+(r/2)"}, "make_rgb(0x80+(r/2),g,b)", 0x00000000, 0x00800000},
    };
    for (const Case& c : cases) {
        const SetupOutput o = UseFormulas(c.f, 1);
        ASSERT_TRUE(gTransform.Active()) << c.merged << o.err;
        // Verbosity 1 prints exactly this one line, so the whole output is compared.
        EXPECT_EQ(o.out, "Merged color transformation formula: " + c.merged + "\n");
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(gTransform.Apply(c.in, 0, 0, 0), c.out) << c.merged;
    }
}

TEST_F(Transform, FindsTheVariablesTheFormulaUses) {
    struct Case {
        Formulas f;
        bool x, y, frame;
    };
    // A variable counts as used when the formula mentions it, even if it can't change the result:
    // frameno*0 still sets the frame flag.
    const Case cases[] = {
        {{"", "(r+g+b)/3", "(r+g+b)/3", "(r+g+b)/3"}, false, false, false},
        {{"", "x/40"}, true, false, false},
        {{"", "r", "y"}, false, true, false},
        {{"t:=frameno*0;", "r+t"}, false, false, true},  // used only inside a definition
        {{"", "r", "g", "128+127*sin(frameno*.1+x/40+y/90)"}, true, true, true},
    };
    auto says = [](bool depends) { return depends ? "depends" : "doesn't depend"; };
    for (const Case& c : cases) {
        const SetupOutput o = UseFormulas(c.f, 2);
        ASSERT_TRUE(gTransform.Active());
        EXPECT_EQ(gTransform.UsesX(), c.x) << c.f.red << c.f.green << c.f.blue;
        EXPECT_EQ(gTransform.UsesY(), c.y) << c.f.red << c.f.green << c.f.blue;
        EXPECT_EQ(gTransform.UsesFrame(), c.frame) << c.f.red << c.f.green << c.f.blue;
        const std::string lines = std::string(" - Found out that it ") + says(c.x) + " on the X coordinate\n" +
                                  " - Found out that it " + says(c.y) + " on the Y coordinate\n" +
                                  " - Found out that it " + says(c.frame) + " on the frame number\n";
        // Without this check a shorter output would make the unsigned subtraction below wrap, and
        // substr would throw. Only the tail is compared because other messages come before the
        // dependency lines.
        ASSERT_GE(o.out.size(), lines.size());
        EXPECT_EQ(o.out.substr(o.out.size() - lines.size()), lines);
    }
    // The coordinates reach the formula.
    UseFormulas({"", "x", "y", "frameno"});
    // Apply takes the frame before x and y. The three values differ, so a swapped argument would
    // show: x = 3 lands in red, y = 5 in green and frame 7 in blue.
    EXPECT_EQ(gTransform.Apply(0x00FFFFFF, 7, 3, 5), 0x00030507u);
}

TEST_F(Transform, ListsTheCompiledFormulaAtTheHighestVerbosity) {
    const SetupOutput o = UseFormulas({"", "255-r"}, 3);
    const size_t merged = o.out.find("Merged color transformation formula: make_rgb(255-r,g,b)\n");
    const size_t before = o.out.find("Bytecode before optimization:\n");
    const size_t after = o.out.find("Bytecode after optimization:\n");
    const size_t deps = o.out.find(" - Found out that it");
    ASSERT_NE(merged, std::string::npos) << o.out;
    ASSERT_NE(before, std::string::npos) << o.out;
    ASSERT_NE(after, std::string::npos) << o.out;
    EXPECT_LT(merged, before);
    EXPECT_LT(before, after);
    EXPECT_LT(after, deps);
    // One level lower, the listing must be absent.
    EXPECT_EQ(UseFormulas({"", "255-r"}, 2).out.find("Bytecode"), std::string::npos);
}

TEST_F(Transform, KeepsTheAlphaByteOfTheSourceWord) {
    UseFormulas({"", "255-r", "255-g", "255-b"});
    for (uint32_t alpha : {0x00u, 0x01u, 0x40u, 0x7Fu, 0xFFu}) {
        // The channels invert to 0xEF, 0xDF and 0xCF whatever the top byte holds, so alpha must
        // neither reach the formulas nor be lost.
        const uint32_t in = alpha << 24 | 0x00102030u;
        EXPECT_EQ(gTransform.Apply(in, 0, 0, 0), (alpha << 24) | 0x00EFDFCFu) << alpha;
    }
}

TEST(MakeRgb, PullsOutOfRangeChannelsTowardGreyAtConstantLuma) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        double r, g, b;
        uint32_t expected;
    };
    // Luma here is 299r+587g+114b. For {400, -100, 128} it is 75492, a grey of 75.492; moving
    // green from -100 up to 0 keeps 0.430 of each channel's distance from that grey, giving red
    // 215.09 (0xD7) and blue 98.08 (0x62). Opposite infinities make the luma NaN, which is not
    // above 0, so the result is black.
    const Case exact[] = {
        {10.9, 20.5, 30.1, 0x0A141E},  // in range: only truncated
        {-10, 0, 0, 0},                // luma not above 0: black
        {255.5, 255.5, 255.5, 0xFFFFFF},  // luma above 254999: white
        {400, -100, 128, 0xD70062},    // green is the worst and lands on 0
        {255.5, 0, 0, 0xFE0000},
        {nan, 0, 0, 0},
        {inf, 0, 0, 0xFFFFFF},
        {-inf, 0, 0, 0},
        {inf, -inf, 0, 0},
        {1e300, 1e300, 1e300, 0xFFFFFF},
    };
    for (const Case& c : exact)
        EXPECT_EQ(static_cast<uint32_t>(MakeRgb(c.r, c.g, c.b)), c.expected) << c.r << "," << c.g << "," << c.b;

    // Red lands mathematically on 255; rounding may leave it one below.
    const uint32_t red = static_cast<uint32_t>(MakeRgb(300, 0, 0));
    // Green and blue can be compared exactly: both come to about 19.19, far enough from a whole
    // number that rounding can't change the truncated 0x13.
    EXPECT_GE(red >> 16, 254u);
    EXPECT_EQ(red & 0xFFFF, 0x1313u);
}

TEST(FormulaValueBits, TruncatesToSixtyFourBitsAndKeepsTheLowWord) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        uint32_t expected;
    };
    // Fractions are cut toward zero, so -1.5 becomes -1, all ones. 4294967301 is 2^32+5 and keeps
    // 5. Values outside the signed 64-bit range, infinities and NaN must give 0; -2^63 is in
    // range, but its low word is 0 anyway.
    const Case cases[] = {
        {16777215.9, 0x00FFFFFF}, {-1.5, 0xFFFFFFFF},  {4294967301.0, 5},
        {-9223372036854775808.0, 0}, {9223372036854775808.0, 0}, {1e19, 0}, {-1e19, 0},
        {inf, 0},                 {-inf, 0},           {std::nan(""), 0},
        {9223372036854774784.0, 0xFFFFFC00},  // the largest double below 2^63
    };
    for (const Case& c : cases) EXPECT_EQ(FormulaValueBits(c.value), c.expected) << c.value;
}

TEST_F(Transform, EvaluatesCorrectlyOnManyThreadsAtOnce) {
    // Every thread evaluates at the same time; a shared evaluation stack
    // would mix up their values. The second round checks that the threads
    // pick up a new formula.
    struct Round {
        Formulas f;
        // Computes the expected word in integers, independently of the formula evaluator. The
        // lambdas capture nothing, so they convert to this plain function pointer.
        uint32_t (*expected)(uint32_t word, unsigned frame, unsigned x, unsigned y);
    };
    const Round rounds[] = {
        {{"", "(r+x)%256", "(g+y)%256", "(b+frameno)%256"},
         [](uint32_t w, unsigned f, unsigned x, unsigned y) {
             return (((w >> 16 & 0xFF) + x) % 256) << 16 | (((w >> 8 & 0xFF) + y) % 256) << 8 | ((w & 0xFF) + f) % 256;
         }},
        {{"", "255-r", "(x*y)%256", "b"},
         [](uint32_t w, unsigned, unsigned x, unsigned y) {
             return (255 - (w >> 16 & 0xFF)) << 16 | ((x * y) % 256) << 8 | (w & 0xFF);
         }},
    };
    for (const Round& round : rounds) {
        // The setup finishes before the parallel loop starts, so the threads only evaluate while
        // they run together.
        UseFormulas(round.f);
        ASSERT_TRUE(gTransform.Active());
        // The reduction gives each thread its own count and adds them up after the loop, so
        // counting needs no lock.
        long mismatches = 0;
#pragma omp parallel for num_threads(8) schedule(dynamic, 64) reduction(+ : mismatches)
        for (int i = 0; i < 40000; ++i) {
            // The mask clears the top byte: Apply keeps the source alpha, while the expected
            // functions return none. The unsigned product may wrap, which only scatters the
            // colours.
            const uint32_t word = static_cast<uint32_t>(i) * 2654435761u & 0x00FFFFFFu;
            // Walks a picture 311 pixels wide, row by row: i = 1000 is x 67, y 3, frame 6.
            // Neighbouring iterations differ in x and frame, so a value taken from another thread
            // would rarely match.
            const unsigned frame = i % 7, x = i % 311, y = i / 311;
            if (gTransform.Apply(word, frame, x, y) != round.expected(word, frame, x, y)) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << round.f.red;
    }
}

}  // namespace
