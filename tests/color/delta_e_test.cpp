// Colour descriptions and differences: the published CIEDE2000 pairs, the
// properties every method promises, gamma shortcuts and the user formula.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "color/color_info.h"
#include "color/delta_e.h"
#include "color/delta_e_formula.h"
#include "color/gamma.h"

namespace {

// Sharma, Wu and Dalal (2005), supplementary test data: L1 a1 b1 L2 a2 b2 dE00.
const double kSharmaPairs[][7] = {
    {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
    {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
    {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
    {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
    {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
    {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
    {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
    {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
    {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
    {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
    {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
    {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
    {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
    {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
    {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
    {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
    {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
    {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
    {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
    {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
};

// Builds a colour straight from Lab values, so the difference formula is tested without the RGB
// conversion. C and h are derived here because they have to agree with a* and b*; h is in radians,
// and a neutral colour (a = b = 0) gets h = 0 from atan2.
ColorInfo FromLab(double L, double a, double b) {
    ColorInfo info;
    info.L = L;
    info.aStar = a;
    info.bStar = b;
    info.C = std::sqrt(a * a + b * b);
    info.h = std::atan2(b, a);
    return info;
}

// The user formula is left out because it needs a compiled DeltaEFormula passed along with the
// method.
const DeltaEMethod kBuiltIn[] = {DeltaEMethod::RGB, DeltaEMethod::CIE76,     DeltaEMethod::CIE94, DeltaEMethod::CMC,
                                 DeltaEMethod::BFD, DeltaEMethod::CIEDE2000, DeltaEMethod::OkLab};

// Builds both colours with the same comparer that then compares them, since what a ColorInfo holds
// depends on the method and gamma. The argument order is kept, which matters for CMC and BFD. The
// formula is needed only for DeltaEMethod::Formula and has to be compiled beforehand.
double Compare(uint32_t first, uint32_t second, DeltaEMethod method, double gamma = 1.0,
               const DeltaEFormula* formula = nullptr) {
    const ColorComparer comparer{method, gamma, formula};
    return ColorCompare(MakeColorInfo(first, comparer), MakeColorInfo(second, comparer), comparer);
}

TEST(CIEDE2000, ReproducesThePublishedPairs) {
    const ColorComparer comparer{DeltaEMethod::CIEDE2000, 1.0};
    double worst = 0;
    int worstPair = 0;
    for (const auto& p : kSharmaPairs) {
        // ColorCompare returns the squared difference, so the published value is squared first:
        // 2.0425 becomes about 4.1718.
        const double expected = p[6] * p[6];
        const double got = ColorCompare(FromLab(p[0], p[1], p[2]), FromLab(p[3], p[4], p[5]), comparer);
        const double relative = std::fabs(got - expected) / expected;
        // p refers to a row of the table, so the pointer difference counts rows, and adding 1
        // numbers the pairs from 1. A failure does not stop the loop, so every bad pair is
        // reported.
        EXPECT_LT(relative, 1e-4) << "pair " << (&p - kSharmaPairs) + 1 << ": got " << std::sqrt(got)
                                  << ", published " << p[6];
        if (relative > worst) {
            worst = relative;
            worstPair = static_cast<int>(&p - kSharmaPairs) + 1;
        }
        // The published values are symmetric in the two colours.
        const double swapped = ColorCompare(FromLab(p[3], p[4], p[5]), FromLab(p[0], p[1], p[2]), comparer);
        EXPECT_NEAR(swapped, got, 1e-9 * expected);
    }
    std::printf("largest relative difference of the squared values: %.3g (pair %d)\n", worst, worstPair);
}

TEST(ColorCompare, PropertiesOfEveryBuiltInMethod) {
    const uint32_t samples[] = {0x000000, 0xFFFFFF, 0x123456, 0x7F0080, 0x3C00FF40, 0x00808080};
    for (DeltaEMethod method : kBuiltIn) {
        const int m = static_cast<int>(method);
        for (uint32_t w : samples) EXPECT_EQ(Compare(w, w, method), 0.0) << m << " " << std::hex << w;
        // Colours that differ only in transparency are never equal.
        EXPECT_DOUBLE_EQ(Compare(0x00000000, 0x7F000000, method), 16129.0) << m;
        // The alpha bytes 0 and 127 differ by 127, and 127 * 127 = 16129. The order of the colours
        // makes no difference here, even for CMC and BFD.
        EXPECT_DOUBLE_EQ(Compare(0x7F000000, 0x00000000, method), 16129.0) << m;
        // One step of blue, 0x60 to 0x61, must still give a difference above zero, so that
        // neighbouring colours are not taken for equal.
        EXPECT_GT(Compare(0x00204060, 0x00204061, method), 0.0) << m;
    }
    // Three channels that each differ by 255 give 3 * 255 * 255 = 195075.
    EXPECT_EQ(Compare(0x000000, 0xFFFFFF, DeltaEMethod::RGB), 195075.0);
    // Black to white is a step of 100 in lightness with no chroma, hence 100 squared.
    EXPECT_NEAR(Compare(0x000000, 0xFFFFFF, DeltaEMethod::CIE76), 10000.0, 1e-6);
    EXPECT_NEAR(Compare(0x000000, 0xFFFFFF, DeltaEMethod::OkLab), 10000.0, 1e-2);
    // Alpha counts in the same units as a colour channel: 0x10 is 16 and adds 256 to the 1024 +
    // 2304 + 4096 of red, green and blue.
    EXPECT_EQ(Compare(0x10203040, 0x00000000, DeltaEMethod::RGB), 16.0 * 16 + 32 * 32 + 48 * 48 + 64 * 64);
}

TEST(ColorCompare, GreyPairsAndBlackReduceToLightness) {
    // Grey has no chroma: CIE94 leaves only the lightness and alpha terms.
    for (auto pair : {std::pair<uint32_t, uint32_t>{0x404040, 0xC0C0C0}, {0x10101010, 0x00E0E0E0}}) {
        const ColorComparer cie94{DeltaEMethod::CIE94, 1.0};
        const ColorInfo a = MakeColorInfo(pair.first, cie94), b = MakeColorInfo(pair.second, cie94);
        // The top byte holds the transparency. It is 0 in both colours of the first pair; in the
        // second it is 16 against 0, which adds 256 to the squared lightness difference.
        const double dA = double(pair.first >> 24) - double(pair.second >> 24);
        EXPECT_NEAR(ColorCompare(a, b, cie94), (a.L - b.L) * (a.L - b.L) + dA * dA, 1e-6);
    }
    // CMC has no lightness tolerance for black: only dL and alpha count.
    const ColorComparer cmc{DeltaEMethod::CMC, 1.0};
    const ColorInfo black = MakeColorInfo(0x05000000, cmc), red = MakeColorInfo(0x00FF0000, cmc);
    // The expected values below leave out black's L, so it has to be exactly zero.
    EXPECT_EQ(black.L, 0.0);
    // The 25 is the alpha byte 5 squared. Red's chroma must not show up in the result, whichever
    // of the two colours comes first.
    EXPECT_DOUBLE_EQ(ColorCompare(black, red, cmc), 25.0 + red.L * red.L);
    EXPECT_DOUBLE_EQ(ColorCompare(red, black, cmc), 25.0 + red.L * red.L);
}

TEST(ColorCompare, OrderMattersOnlyForCMCAndBFD) {
    const uint32_t x = 0x00C04020, y = 0x002060A0;
    for (DeltaEMethod method : {DeltaEMethod::RGB, DeltaEMethod::CIE76, DeltaEMethod::CIE94, DeltaEMethod::CIEDE2000,
                                DeltaEMethod::OkLab})
        EXPECT_NEAR(Compare(x, y, method), Compare(y, x, method), 1e-9 * Compare(x, y, method))
            << static_cast<int>(method);
    // CMC takes the first colour's tolerances; BFD's rotation term flips sign.
    for (DeltaEMethod method : {DeltaEMethod::CMC, DeltaEMethod::BFD}) {
        EXPECT_GT(Compare(x, y, method), 0.0);
        EXPECT_GT(Compare(y, x, method), 0.0);
        // The absolute value is taken because the test only requires that the two orders differ,
        // not which one is larger.
        EXPECT_GT(std::fabs(Compare(x, y, method) - Compare(y, x, method)), 1e-6) << static_cast<int>(method);
    }
}

TEST(ColorInfo, FieldsFollowTheMethodsMatrices) {
    const ColorInfo rgb = MakeColorInfo(0x3F80FF40, {DeltaEMethod::RGB, 2.0});
    // Luma is an integer sum of the 8-bit channels with weights that add up to 1000, so white
    // would be 255000. It is not gamma-corrected: here it is 38272 + 149685 + 7296 = 195253
    // although gamma is 2.
    EXPECT_EQ(rgb.luma, 299 * 0x80 + 587 * 0xFF + 114 * 0x40);
    // With gamma 2 the channel is scaled to 0..1 and then squared: 128 / 255 is about 0.502 and
    // becomes about 0.252. Full green stays 1 under any gamma.
    EXPECT_FLOAT_EQ(rgb.r, float((128 / 255.0) * (128 / 255.0)));
    EXPECT_FLOAT_EQ(rgb.g, 1.0f);
    // Alpha is scaled by 127, not 255, and gamma does not touch it.
    EXPECT_FLOAT_EQ(rgb.a, float(63 / 127.0));
    // White is the matrix's own white point: L* 100, no chroma. The CIE
    // values ignore gamma.
    for (DeltaEMethod method : {DeltaEMethod::CIE76, DeltaEMethod::CIEDE2000}) {
        const ColorInfo white = MakeColorInfo(0xFFFFFF, {method, 2.2});
        EXPECT_NEAR(white.L, 100.0, 1e-4);
        EXPECT_NEAR(white.aStar, 0.0, 1e-4);
        EXPECT_NEAR(white.bStar, 0.0, 1e-4);
    }
    const ColorInfo srgbWhite = MakeColorInfo(0xFFFFFF, {DeltaEMethod::CIE76, 1.0});
    // White has all three channels at 1, so X is the plain sum of the matrix's X row.
    EXPECT_DOUBLE_EQ(srgbWhite.X, 0.412453 + 0.35758 + 0.180423);
    const ColorInfo cieBlue = MakeColorInfo(0x0000FF, {DeltaEMethod::CIE94, 1.0});
    // With red and green at zero, Y is just the blue coefficient of the matrix's Y row.
    EXPECT_DOUBLE_EQ(cieBlue.Y, 0.0108109);
    EXPECT_NEAR(cieBlue.h, std::atan2(cieBlue.bStar, cieBlue.aStar), 0.0);
    EXPECT_LT(cieBlue.h, 0.0);  // blue lies at negative b*
}

// OkLab measures in its own space, a hundred times its published values
// (from linear light, so gamma does not enter), alpha as the others do.
TEST(ColorInfo, OkLabHoldsTheScaledOkLabValues) {
    const ColorComparer oklab{DeltaEMethod::OkLab, 2.2};
    const ColorInfo red = MakeColorInfo(0x20FF0000, oklab);
    EXPECT_NEAR(red.L, 62.7955, 1e-2);
    EXPECT_NEAR(red.aStar, 22.4863, 1e-2);
    EXPECT_NEAR(red.bStar, 12.5846, 1e-2);
    EXPECT_FLOAT_EQ(red.a, float(0x20 / 127.0));
    const ColorInfo blue = MakeColorInfo(0x0000FF, oklab);
    const double dL = red.L - blue.L, da = red.aStar - blue.aStar, db = red.bStar - blue.bStar;
    // The difference is a plain sum of squares in the scaled space. Red's alpha byte is 0x20 = 32
    // and blue's is 0, hence the 32 * 32.
    EXPECT_NEAR(ColorCompare(red, blue, oklab), dL * dL + da * da + db * db + 32.0 * 32.0, 1e-9);
    // Mid grey lies well above half the lightness in OkLab, unlike in RGB.
    EXPECT_NEAR(MakeColorInfo(0x808080, oklab).L, 59.987, 1e-2);
}

// g raises x to the power gamma and ug undoes it. The shortcuts for 1, 1.5 and 2 are compared
// exactly, so replacing one by a general power function could fail here through rounding alone.
TEST(Gamma, ShortcutsAndGeneralCase) {
    for (double x : {0.0, 0.1, 0.25, 0.5, 1.0 / 3, 1.0}) {
        EXPECT_EQ(g(x, 1.0), x);
        EXPECT_EQ(ug(x, 1.0), x);
        EXPECT_EQ(g(x, 2.0), x * x);
        EXPECT_EQ(ug(x, 2.0), std::sqrt(x));
        EXPECT_EQ(g(x, 1.5), x * std::sqrt(x));
        // The general case goes through log(x), which is minus infinity at 0, so it is compared
        // for positive x only.
        if (x > 0) {
            EXPECT_EQ(ug(x, 1.5), std::exp(std::log(x) / 1.5));
            EXPECT_EQ(g(x, 2.2), std::exp(2.2 * std::log(x)));
            // Going there and back rounds several times, so this is the one check in the loop with
            // a tolerance.
            EXPECT_NEAR(ug(g(x, 2.2), 2.2), x, 1e-12);
        }
    }
    EXPECT_EQ(g(0.5, 2.0), 0.25);
    EXPECT_EQ(ug(0.25, 2.0), 0.5);
}

// Compiles the text and returns what was printed to stderr, with the result in *ok. The capture is
// closed before returning because GoogleTest allows only one stderr capture at a time.
std::string CompileCapturingErrors(DeltaEFormula& formula, const std::string& text, double gamma, bool* ok) {
    testing::internal::CaptureStderr();
    *ok = formula.Compile(text, gamma);
    return testing::internal::GetCapturedStderr();
}

TEST(DeltaEFormula, ParseErrorsShowACaretUnderTheError) {
    // Starts as true so that the false expected below can only come from Compile.
    bool ok = true;
    DeltaEFormula formula;
    // The caret line has as many spaces as there are characters before the error: 11 here, which
    // puts it under the '*', and 5 in the next case, under the 'X'.
    EXPECT_EQ(CompileCapturingErrors(formula, "(R1-R2)^2 +* 3", 1.0, &ok),
              "Parse error (Syntax error) in color difference formula:\n(R1-R2)^2 +* 3\n           ^\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(CompileCapturingErrors(formula, "R1 + X3", 1.0, &ok),
              "Parse error (Syntax error: Unknown identifier) in color difference formula:\nR1 + X3\n     ^\n");
    EXPECT_FALSE(ok);
}

TEST(DeltaEFormula, RgbFormulaOrdersLikeRgbWithoutAlpha) {
    bool ok = false;
    DeltaEFormula formula;
    EXPECT_EQ(CompileCapturingErrors(formula, "(R1-R2)^2 + (G1-G2)^2 + (B1-B2)^2", 1.0, &ok), "");
    ASSERT_TRUE(ok);
    const uint32_t colours[] = {0x000000, 0x102030, 0x7F102030, 0xFF0000, 0x00FF80, 0x808080, 0xFFFFFF};
    for (uint32_t x : colours)
        for (uint32_t y : colours) {
            // The formula names neither A1 nor A2, so alpha is masked off before the RGB method is
            // asked. The formula sees channels as 0..1, hence the division by 255 squared: black
            // against pure red is 1 in the formula and 65025 in RGB.
            const double rgbNoAlpha = Compare(x & 0xFFFFFF, y & 0xFFFFFF, DeltaEMethod::RGB);
            EXPECT_NEAR(Compare(x, y, DeltaEMethod::Formula, 1.0, &formula), rgbNoAlpha / (255.0 * 255.0), 1e-12);
        }
}

TEST(DeltaEFormula, SeesEveryVariableAndTheGammaHelpers) {
    bool ok = false;
    // Colour 1: opaque white; colour 2: half-transparent black.
    const struct {
        // Each expression isolates a few variables. Alpha 0x3F is 63 / 127, so A2 * 127 gives 63.
        // Luma runs from 0 to 1 in a formula, unlike the integer in ColorInfo. With gamma 2,
        // g(0.5) + ug(0.25) is 0.25 + 0.5.
        const char* formula;
        double expected;
    } cases[] = {
        {"R1+G1+B1 - (R2+G2+B2)", 3.0},
        {"A2 * 127", 63.0},
        {"luma1 - luma2", 1.0},
        {"L1 - L2", 100.0},
        {"gamma", 2.0},
        {"g(0.5) + ug(0.25)", 0.75},
        {"pi + e", 3.141592653589793 + 2.718281828459045},
    };
    DeltaEFormula formula;
    for (const auto& c : cases) {
        // The same object is compiled again for each case, so each expression must fully replace
        // the one before. Gamma is given both here and to the comparer below.
        EXPECT_EQ(CompileCapturingErrors(formula, c.formula, 2.0, &ok), "") << c.formula;
        ASSERT_TRUE(ok);
        EXPECT_NEAR(Compare(0x00FFFFFF, 0x3F000000, DeltaEMethod::Formula, 2.0, &formula), c.expected, 1e-4)
            << c.formula;
    }
    ASSERT_TRUE(formula.Compile("C1*1000 + h1", 1.0));
    const ColorComparer comparer{DeltaEMethod::Formula, 1.0, &formula};
    const ColorInfo blue = MakeColorInfo(0x0000FF, comparer);
    // A colour compared with itself still yields the value of the expression, so the formula
    // method must not shortcut equal colours to zero. The factor 1000 keeps chroma and hue apart:
    // swapping C1 and h1 would change the result.
    EXPECT_DOUBLE_EQ(ColorCompare(blue, blue, comparer), blue.C * 1000 + blue.h);
}

TEST(DeltaEFormula, ThreadsEvaluateIndependently) {
    DeltaEFormula formula;
    ASSERT_TRUE(formula.Compile("sqrt((L1-L2)^2 + (a1-a2)^2) + b1*b2 + R1/(G2+1)", 1.0));
    const ColorComparer comparer{DeltaEMethod::Formula, 1.0, &formula};
    std::vector<ColorInfo> infos;
    // The multiplications come before the mask, which clears the alpha byte and leaves 512
    // scattered opaque colours.
    for (uint32_t i = 0; i < 512; ++i) infos.push_back(MakeColorInfo(i * 0x010307u * 37u & 0xFFFFFF, comparer));
    std::vector<double> serial(infos.size()), parallel(infos.size());
    // The serial results are the reference. As 7 and 512 have no common factor, i * 7 % 512 makes
    // each colour the second partner exactly once. G2 + 1 is at least 1, so the formula never
    // divides by zero.
    for (size_t i = 0; i < infos.size(); ++i) serial[i] = ColorCompare(infos[i], infos[(i * 7) % infos.size()], comparer);
#pragma omp parallel for num_threads(8) schedule(dynamic, 1)
    // All threads share one compiled formula and one comparer, while each iteration writes only
    // its own element of parallel. Handing out single iterations mixes the colours between
    // threads, and the 50 repeats make evaluations more likely to overlap.
    for (long i = 0; i < static_cast<long>(infos.size()); ++i)
        for (int repeat = 0; repeat < 50; ++repeat)
            parallel[i] = ColorCompare(infos[i], infos[(i * 7) % infos.size()], comparer);
    // The comparison is exact: any state shared between evaluations could show up as a wrong
    // value. Only the last of the 50 repeats is kept for each element.
    EXPECT_EQ(serial, parallel);
}

}  // namespace
